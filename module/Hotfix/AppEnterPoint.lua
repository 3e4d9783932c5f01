-- The module's entry: the shell calls Run once, right after loading the module, with the host scene
-- object and the start-up JSON ({"uuid", "fixedurl", "game01", "game02"}).
Hotfix.AppEnterPoint = Hotfix.AppEnterPoint or {}
local AppEnterPoint = Hotfix.AppEnterPoint

function AppEnterPoint.Run(host, json)
    Hotfix.host = host
    local start, err = Json.Decode(json)
    if not start then
        Hotfix.Log("AppEnterPoint.Run: the start-up JSON does not parse:", err)
        start = {}
    end
    Hotfix.startup = start
    Hotfix.Log("AppEnterPoint.Run version=" .. tostring(Hotfix.ModuleVersion), "host=" .. host.name,
        "uuid=" .. tostring(start.uuid), "fixedurl=" .. tostring(start.fixedurl),
        "game01=" .. tostring(start.game01), "game02=" .. tostring(start.game02))

    -- Events of the module's own hub: ads reported by the shell and the game's own events.
    local hub = Redizad.RediZadEventDispatcher.Instance()
    hub:AddEventListener("ADSuccessEvent", function(e) Hotfix.Log("ADSuccessEvent", e.adDataStr) end)
    hub:AddEventListener("GameEvent", function(e) Hotfix.Log("GameEvent", e.datas and e.datas.name) end)

    -- The game itself lives on a scene object of its own, driven by a module component.
    local root = SceneObject.Create("GameRoot")
    Hotfix.director = root:AddComponent(Hotfix.GameDirector)
    Hotfix.Lobby.Build()
end

-- Scene events, delivered from the readiness state GameInited on.
function AppEnterPoint.OnReceiveDispatchEvent(eventName, transform)
    Hotfix.Log("AppEnterPoint.OnReceiveDispatchEvent", tostring(eventName), transform and transform.name)
end
