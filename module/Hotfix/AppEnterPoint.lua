-- The module's entry: the shell calls Run once, right after loading the module, with the host scene
-- object and the start-up JSON ({"uuid", "fixedurl", "game01", "game02"}).
Hotfix.AppEnterPoint = Hotfix.AppEnterPoint or {}
local AppEnterPoint = Hotfix.AppEnterPoint

function AppEnterPoint.Run(host, json)
    Hotfix.Log("AppEnterPoint.Run version=" .. tostring(Hotfix.ModuleVersion), "host=" .. tostring(host),
        "json=" .. tostring(json))
end

-- Scene events, delivered from the readiness state GameInited on.
function AppEnterPoint.OnReceiveDispatchEvent(eventName, transform)
    Hotfix.Log("AppEnterPoint.OnReceiveDispatchEvent", tostring(eventName), tostring(transform))
end
