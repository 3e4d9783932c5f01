-- The game's lobby: the decorative map scene and, over it, the lobby screen with a scratch card, a
-- birthday picker, a PLAY button with its click sound, the SHOP and GIFT buttons that open the other
-- screens, and the player's gold in large-number units.
-- Both come from the game's bundles; the hot update changes the lobby's title.
Hotfix.Lobby = Hotfix.Lobby or { gold = 12345678, plays = 0 }
local Lobby = Hotfix.Lobby

-- The component `typeName` of the object at `path` under `root`, or nil (logged).
local function Part(root, path, typeName)
    local object = root:FindChild(path)
    local component = object and object:GetComponent(typeName)
    if not component then Hotfix.Log("Lobby: no " .. typeName .. " at " .. path) end
    return component
end

local function ShowGold()
    if Lobby.goldText then Lobby.goldText.text = Redizad.GoldNumTool.NumUnit(Lobby.gold) end
end
-- The other screens spend the gold and refresh the top bar through this.
Lobby.ShowGold = ShowGold

function Lobby.Build()
    Lobby.map = Redizad.SceneAssets.Instantiate("MapScene", "MapScene")
    Lobby.root = Redizad.SceneAssets.Instantiate("GameLobby", "GameLobby")
    if not Lobby.root then
        Hotfix.Log("Lobby.Build: the lobby bundle is missing; staying on the update screen")
        return false
    end
    -- The update screen has done its work: the lobby and the map take the screen.
    local updater = SceneObject.Find("VersionUpdater")
    if updater then updater:SetActive(false) end

    local root = Lobby.root
    Lobby.goldText = Part(root, "TopBar/GoldText", "UI.Text")
    Lobby.playCount = Part(root, "BottomPanel/PlayCount", "UI.Text")
    Lobby.picker = Part(root, "BottomPanel/DatePicker", "LoopDatePikcer.DatePikcerMain")
    Lobby.card = Part(root, "BottomPanel/ScratchCard", "Redizad.ScratchCardController")
    ShowGold()
    local button = Part(root, "BottomPanel/PlayButton", "UI.Button")
    if button then button.onClick = Lobby.OnPlay end
    local shop = Part(root, "BottomPanel/ShopButton", "UI.Button")
    if shop then shop.onClick = function() Hotfix.Shop.Open() end end
    local gift = Part(root, "BottomPanel/GiftButton", "UI.Button")
    if gift then gift.onClick = function() Hotfix.Reward.Open() end end
    Hotfix.Log("Lobby.Build: lobby and map ready, module version " .. tostring(Hotfix.ModuleVersion))
    return true
end

-- Once the game is up: the picker shows the player's birthday.
function Lobby.OnGameInited()
    if Lobby.picker then Lobby.picker:SetDate(1995, 6, 15) end
end

function Lobby.AddGold(amount)
    Lobby.gold = Lobby.gold + amount
    ShowGold()
end

function Lobby.OnPlay()
    Lobby.plays = Lobby.plays + 1
    Lobby.gold = Lobby.gold + 250000
    ShowGold()
    if Lobby.playCount then Lobby.playCount.text = "Played " .. Lobby.plays .. (Lobby.plays == 1 and " time" or " times") end
    local erased = Lobby.card and Lobby.card.ScratchCardProgress or 0
    Hotfix.Log("Lobby.OnPlay", Lobby.plays, "gold", Lobby.gold, "card erased", string.format("%.2f", erased))
end
