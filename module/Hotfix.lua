-- The sample game module's namespace and its small shared helpers. Loaded first (files run in name
-- order, and "Hotfix.lua" sorts before the "Hotfix/" folder).
Hotfix = Hotfix or {}

-- One log line, prefixed with the module's name, through the host's log (which appends the stack
-- trace of the caller); print when the module runs without a host.
function Hotfix.Log(...)
    local parts = {}
    for i = 1, select("#", ...) do
        parts[#parts + 1] = tostring((select(i, ...)))
    end
    local line = "[Hotfix] " .. table.concat(parts, " ")
    if Log and Log.Info then
        Log.Info(line)
    else
        print(line)
    end
end

-- The readiness states, as the host numbers them.
Hotfix.Status = { GameInited = 3, Logined = 4, UserReady = 5 }

-- Reports a readiness state through the orchestrator on the host object.
function Hotfix.SetHotfixStatus(state)
    local sdk = Hotfix.host and Hotfix.host:GetComponent("Redizad.SDKInstance")
    if sdk then
        sdk:SetHotfixStatus(state)
        Hotfix.Log("SetHotfixStatus", state)
    else
        Hotfix.Log("no SDKInstance on the host object; state", state, "not reported")
    end
end
