-- The game's director: a module component on "GameRoot". It brings the game up over a few seconds
-- (GameInited, then Logined, then UserReady), then offers the player a bonus ad; it counts frames
-- while it runs.
Hotfix.GameDirector = Hotfix.GameDirector or { frames = 0, stage = "created" }
local GameDirector = Hotfix.GameDirector

function GameDirector:OnWake()
    self.stage = "awake"
    Hotfix.Log("GameDirector.OnWake on", self.sceneObject.name)
end

function GameDirector:OnStart()
    Hotfix.Log("GameDirector.OnStart")
    self.component:StartCoroutine(function() self:StartUp() end)
end

-- The start-up story: the game initialises, the player logs in, the player's data arrives.
function GameDirector:StartUp()
    coroutine.yield(Wait.Seconds(0.5))
    self.stage = "inited"
    Hotfix.SetHotfixStatus(Hotfix.Status.GameInited)
    Hotfix.Lobby.OnGameInited()
    coroutine.yield(Wait.Seconds(1))
    self.stage = "logined"
    Hotfix.SetHotfixStatus(Hotfix.Status.Logined)
    coroutine.yield(Wait.Seconds(1))
    self.stage = "ready"
    Hotfix.SetHotfixStatus(Hotfix.Status.UserReady)
    local hub = Redizad.RediZadEventDispatcher.Instance()
    hub:DispatchEvent(Redizad.RediZadBaseEvent.New("GameEvent", { name = "lobby" }))
    -- The game's own server calls are signed the way the shell signs its upgrade check.
    local request = Redizad.NetWork.HttpRequest.New()
    request:AddParam("scene", "lobby")
    request:AddParam("frames", self.frames)
    request:GenSignature()
    Hotfix.Log("signed lobby request", request:GenGetParams())
    Hotfix.Log("GameDirector ready after", self.frames, "frames")
    Hotfix.Ads.OfferBonus(self.component, "lobby_bonus")
end

function GameDirector:OnFrame()
    self.frames = self.frames + 1
end

function GameDirector:OnApplicationPause(paused)
    Hotfix.Log("GameDirector.OnApplicationPause", paused)
end

function GameDirector:OnApplicationQuit()
    Hotfix.Log("GameDirector.OnApplicationQuit at stage", self.stage)
end
