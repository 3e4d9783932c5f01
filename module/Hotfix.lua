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

-- The component `typeName` of the object at `path` under `root`, or nil (logged, naming `screen`).
function Hotfix.Part(screen, root, path, typeName)
    local object = root:FindChild(path)
    local component = object and object:GetComponent(typeName)
    if not component then Hotfix.Log(screen .. ": no " .. typeName .. " at " .. path) end
    return component
end

-- Makes `f` the click of the button at `path` under `root` (a missing button is logged by Part).
function Hotfix.OnClick(screen, root, path, f)
    local button = Hotfix.Part(screen, root, path, "UI.Button")
    if button then button.onClick = f end
end

-- Sets a label's text; a label the screen lacks (already logged by Part) is skipped.
function Hotfix.SetText(label, value)
    if label then label.text = value end
end

-- Shows the screen `name` (the template of that name in the bundle of that name), building it on first
-- use with `build(root)`; false (logged) when the bundle is missing.
function Hotfix.ShowScreen(screen, name, build)
    if not screen.root then
        screen.root = Redizad.SceneAssets.Instantiate(name, name)
        if not screen.root then
            Hotfix.Log(name .. ": the bundle is missing")
            return false
        end
        build(screen.root)
    end
    screen.root:SetActive(true)
    return true
end

function Hotfix.HideScreen(screen)
    if screen.root then screen.root:SetActive(false) end
end
