-- The surface probe: laid over the sample module, it calls every member the shell binds for the module
-- since the module's surface was made complete, one frame after the entry ran (so the lobby and the
-- components it adds have started), and prints one line per call:
--   [probe] <name>: ok <what it gave>      or      [probe] <name>: FAILED <error>
-- ending with "[probe] done: N calls, M failed".
Hotfix.SurfaceProbe = Hotfix.SurfaceProbe or {}
local Probe = Hotfix.SurfaceProbe
Probe.__index = Probe

local calls, failed = 0, 0

local function show(v)
    if type(v) == "table" then
        local parts = {}
        for i, x in ipairs(v) do parts[i] = tostring(x) end
        return "{" .. table.concat(parts, ",") .. "}"
    end
    return tostring(v)
end

local function check(name, f)
    calls = calls + 1
    local ok, result = pcall(f)
    if ok then
        print("[probe] " .. name .. ": ok " .. show(result))
    else
        failed = failed + 1
        print("[probe] " .. name .. ": FAILED " .. tostring(result))
    end
end

-- A scene object with one native component of the registered type `typeName`.
local function native(typeName)
    local go = SceneObject.Create("Probe " .. typeName)
    return go:AddComponent(typeName), go
end

local function probeConfig()
    local inst = Redizad.AppConfig.inst
    for _, field in ipairs({ "TestDeviceUID", "UseTestDeviceUID", "UseTestAccountEmail", "UseTestAccountPsw",
        "TestCardListIdx", "ForceAFOrganic", "GuideAB", "SkipAutoPopUI", "SkipGameGuide", "SkipChargeGuide",
        "ForceRecordGameVideo", "BuildRefreshVersionCode", "selectedGS", "target_APPTYPE", "target_APPNAME",
        "target_buildCode", "target_version", "target_GSURL", "targetAutoFitNotchScreen", "target_TA_EVENT_PREFIX",
        "AF_DEV_KEY", "AF_APP_ID", "AF_UWP_APP_ID", "AF_CONVERSION_DATA", "SKILLZ_URL", "SKILLZ_APP_KEY",
        "ONESIGNAL_APP_ID", "BUGLY_APP_ID", "FACEBOOK_APP_ID", "IS_TEST_APP", "ExtractFileVersion" }) do
        check("AppConfig.inst." .. field, function() return inst[field] end)
    end
    -- Secrets are read, not printed.
    for _, field in ipairs({ "SKILLZ_SECRET_KEY", "SKILLZ_STRING_FOR_IV", "FACEBOOK_CLIENT_TOKEN" }) do
        check("AppConfig.inst." .. field, function() return type(inst[field]) end)
    end
    check("AppConfig.inst.TestCardLists", function()
        local out = {}
        for i, l in ipairs(inst.TestCardLists) do out[i] = l.name .. "=" .. l.list end
        return out
    end)
    check("AppConfig.inst.UIIDFix", function()
        local ids = inst.UIIDFix
        if not ids then return nil end
        return "ChargeBuyIds=" .. show(ids.ChargeBuyIds) .. " VoteId=" .. ids.VoteId
    end)
    for _, name in ipairs({ "DLLName", "EnterpointClass", "EnterpointMethod", "DispatchEventMethod",
        "ConsoleIdentifierKey" }) do
        check("AppConfig." .. name, function() return Redizad.AppConfig[name] end)
    end
    check("AppConfig.branches", function() return Redizad.AppConfig.branches end)
    check("AppConfig.platforms", function() return Redizad.AppConfig.platforms end)
    check("AppConfig.IdentifierKey()", function() return Redizad.AppConfig.IdentifierKey() end)
    check("AppConfig.InitClear()", function()
        return tostring(Redizad.AppConfig.InitClear()) .. " " .. Redizad.AppConfig.inst.target_GSURL
    end)
end

local function probeServices()
    check("ClientIPs.IPv4()", function() return "'" .. Redizad.ClientIPs.IPv4() .. "'" end)
    check("ClientIPs.IPv6()", function() return "'" .. Redizad.ClientIPs.IPv6() .. "'" end)
    check("SDKInstance.ShowAdSucc", function() Redizad.SDKInstance.ShowAdSucc("probe-ad") end)
    check("SDKInstance.SetStatusBarHidden", function() Redizad.SDKInstance.SetStatusBarHidden(true) end)
    check("FestivalElementController.SetFestival", function()
        native("FestivalElementController"):SetFestival(0)
    end)
    check("HttpRequest:GenWWWForm", function()
        local r = Redizad.NetWork.HttpRequest.New()
        r:AddParam("uid", "u1")
        r:AddParam("level", 7)
        r:GenSignature()
        local out = {}
        for i, f in ipairs(r:GenWWWForm().fields) do
            out[i] = f.key .. "=" .. (f.key == "signature" and ("<" .. #f.value .. " hex>") or tostring(f.value))
        end
        return out
    end)
    check("VersionUpdater.SupportEmail (write)", function()
        Redizad.VersionUpdater.SupportEmail = "probe@example.com"
        return Redizad.VersionUpdater.SupportEmail
    end)
    check("VersionUpdater.SupportEmail (too long, refused)", function()
        local refused = not pcall(function() Redizad.VersionUpdater.SupportEmail = string.rep("a", 300) end)
        return tostring(refused) .. " " .. Redizad.VersionUpdater.SupportEmail
    end)
    check("VersionUpdater.UserId / UID", function()
        return Redizad.VersionUpdater.UserId .. " " .. Redizad.VersionUpdater.UID
    end)
    check("VersionUpdater.SendServiceEmail", function() Redizad.VersionUpdater.SendServiceEmail() end)
    check("Utils.PrintBase64StringToInt32s", function() Redizad.Utils.PrintBase64StringToInt32s("AQAAAAIAAAA=") end)
    check("DevelopEnterpoint.UserEmail", function() Redizad.DevelopEnterpoint.UserEmail = "probe@example.com" end)
    check("DevelopEnterpoint.UserPSW", function() Redizad.DevelopEnterpoint.UserPSW = "probe-password" end)
end

local function probeUi()
    local card = Hotfix.Lobby.card
    check("ScratchCardController.eraseProgressAction", function()
        card.eraseProgressAction = function(p) print("[probe] erase progress " .. p) end
        return type(card.eraseProgressAction)
    end)
    check("ScratchCardController.OnScratching", function()
        card.OnScratching = function(v) print("[probe] scratching at " .. tostring(v)) end
        return type(card.OnScratching)
    end)
    check("ScratchCardController:SetScratchImage", function() card:SetScratchImage(0); card:SetScratchImage(-1) end)
    check("ScratchCardController:OnPause", function() card:OnPlay(); card:OnPause() end)
    check("ScratchCardController:OnStop", function() card:OnStop() end)
    check("DateControl.GetDateInfo()", function() return Redizad.DateControl.GetDateInfo() end)
    check("Date.New", function()
        local d = Redizad.Date.New(2024, 3, 7)
        return d.year .. "-" .. d.month .. "-" .. d.day .. " 2023-02-29:" .. tostring(Redizad.Date.New(2023, 2, 29))
    end)
    check("Calendar:SetDate", function()
        local c = native("Redizad.Calendar")
        c:SetDate(Redizad.Date.New(2024, 3, 7))
        return c.selectedYear .. "/" .. c.selectedMonth .. " " .. c:ReturnDate(7)
    end)
    check("DatePicker:Show / SetDate", function()
        local p = native("Redizad.DatePicker")
        p:Show(Vector2(10, 20))
        p:SetDate(Redizad.Date.New(2024, 3, 7))
    end)
    check("Sprite.FindImage", function()
        local s = Redizad.Sprite.FindImage("lobby_coin")
        return s and (s.name .. " " .. s.width .. "x" .. s.height)
    end)
    check("AvatarImageDrager:SetSprite / ResetSprite", function()
        local cropper = native("Redizad.AvatarImageDrager")
        cropper.OnBeginDragCall = function() end
        local s = Redizad.Sprite.FindImage("lobby_coin")
        local accepted = s and cropper:SetSprite(s)
        cropper:ResetSprite()
        return accepted
    end)
    check("ColorTintButton.interactableColor", function()
        native("Redizad.ColorTintButton").interactableColor = false
    end)
    check("SpriteSwapButton.interactableColor", function()
        native("Redizad.SpriteSwapButton").interactableColor = true
    end)
    check("LongClickCTButton.onLongClick", function()
        local b = native("Redizad.LongClickCTButton")
        local heard = 0
        b.onLongClick = function() heard = heard + 1 end
        b.onLongClick:AddListener(function() heard = heard + 10 end)
        b.onLongClick:Invoke()
        b.interactableColor = false
        return heard
    end)
    check("LongClickButton.onLongClick / onShortClick", function()
        local b = native("Redizad.LongClickButton")
        local heard = {}
        b.onLongClick = function() heard[#heard + 1] = "long" end
        b.onShortClick = function() heard[#heard + 1] = "short" end
        b.onLongClick:Invoke()
        b.onShortClick:Invoke()
        return heard
    end)
    check("SpriteAnimPlayer", function()
        local player = native("Redizad.SpriteAnimPlayer")
        player.playStarted = function(animator) print("[probe] play started " .. tostring(animator)) end
        player.playCompleted = function() end
        player.speed = 2
        player:Play(true)
        player:Pause()
        player:Stop()
        return "speed=" .. player.speed .. " animator=" .. tostring(player.animator)
    end)
end

function Probe:OnStart()
    probeConfig()
    probeServices()
    probeUi()
    print("[probe] done: " .. calls .. " calls, " .. failed .. " failed")
end

-- Runs after the sample's entry, on a component of its own.
local run = Hotfix.AppEnterPoint.Run
function Hotfix.AppEnterPoint.Run(host, json)
    run(host, json)
    SceneObject.Create("SurfaceProbe"):AddComponent(Probe)
end
