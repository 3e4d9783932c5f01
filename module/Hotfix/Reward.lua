-- The daily gift, opened from the lobby's GIFT button: CLAIM bursts coins out of the chest; they hang
-- for a moment, then fly one after another to the gold counter, which rises with each coin that lands
-- and shows the new total once the last one is in. One claim per module run.
Hotfix.Reward = Hotfix.Reward or { prize = 500, claimed = false }
local Reward = Hotfix.Reward
local SetText = Hotfix.SetText

local function Units(n) return Redizad.GoldNumTool.NumUnit(n) end

local function Build(root)
    local function Part(path, typeName) return Hotfix.Part("Reward", root, path, typeName) end
    Reward.amountText = Part("Counter/Amount", "UI.Text")
    Reward.statusText = Part("StatusText", "UI.Text")
    Reward.slot = root:FindChild("Counter/Slot")
    Reward.coins = Part("Burst", "Redizad.ParticleMovement")
    Hotfix.OnClick("Reward", root, "ClaimButton", Reward.Claim)
    Hotfix.OnClick("Reward", root, "Header/BackButton", Reward.Close)
end

function Reward.Open()
    if not Hotfix.ShowScreen(Reward, "Reward", Build) then return end
    SetText(Reward.amountText, Units(Hotfix.Lobby.gold))
    SetText(Reward.statusText, Reward.claimed and "Come back tomorrow" or "Tap CLAIM to open the chest")
    Hotfix.Log("Reward.Open gold", Hotfix.Lobby.gold, "claimed", Reward.claimed)
end

function Reward.Claim()
    local coins = Reward.coins
    if Reward.claimed or not coins or coins.isPlaying or not Reward.slot then return end
    Reward.claimed = true
    local lobby = Hotfix.Lobby
    local before, landed = lobby.gold, 0
    SetText(Reward.statusText, "Here they come!")
    -- Each coin that lands adds its share; the last one brings the counter to the whole prize.
    coins.OnArrivePoint = function(_, last)
        landed = landed + 1
        if last then
            lobby.gold = before + Reward.prize
            SetText(Reward.amountText, Units(lobby.gold))
            SetText(Reward.statusText, "+" .. Reward.prize .. " gold collected")
            if lobby.ShowGold then lobby.ShowGold() end
            Hotfix.Log("Reward.Collected", Reward.prize, "gold in", landed, "coins, gold", lobby.gold)
        else
            SetText(Reward.amountText, Units(before + math.min(Reward.prize - 50, landed * 50)))
        end
    end
    coins:Play(Reward.slot, true)
    Hotfix.Log("Reward.Claim", Reward.prize)
end

function Reward.Close()
    Hotfix.HideScreen(Reward)
    Hotfix.Log("Reward.Close claimed", Reward.claimed)
end
