-- The sample game module's namespace and its small shared helpers. Loaded first (files run in name
-- order, and "Hotfix.lua" sorts before the "Hotfix/" folder).
Hotfix = Hotfix or {}

-- One log line, prefixed with the module's name. The host's log function is used when it offers one.
function Hotfix.Log(...)
    local parts = {}
    for i = 1, select("#", ...) do
        parts[#parts + 1] = tostring((select(i, ...)))
    end
    local line = "[Hotfix] " .. table.concat(parts, " ")
    if Redizad and Redizad.Log then
        Redizad.Log(line)
    else
        print(line)
    end
end
