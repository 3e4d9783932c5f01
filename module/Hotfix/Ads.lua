-- The module's ads: once the player is ready the lobby offers one rewarded bonus ad, and when that is
-- over, one interstitial break. While no ad is loaded yet an offer is made again a little later, a few
-- times. A watched rewarded ad pays its gold.
Hotfix.Ads = Hotfix.Ads or { tries = 0, maxTries = 10, retrySeconds = 2, rewardGold = 100000, rewards = 0 }
local Ads = Hotfix.Ads
Ads.RewardedVideo = 1
Ads.Interstitial = 2

local function Offer(kind, placement)
    Ads.kind = kind
    Ads.placement = placement
    Ads.tries = 0
    Ads.Show()
end

function Ads.OfferBonus(component, placement)
    Ads.component = component
    Offer(Ads.RewardedVideo, placement)
end

function Ads.Show()
    Ads.tries = Ads.tries + 1
    Hotfix.Log("Ads.Show", Ads.kind == Ads.RewardedVideo and "rewarded" or "interstitial", Ads.placement, "try", Ads.tries)
    Redizad.SDKInstance.ShowAd(Ads.kind, Ads.placement)
end

-- The shell's "OnAdClose" for the ad last offered: "succ" (watched; a rewarded ad earned its reward),
-- "fail" (closed early) or "not_load" (none loaded, or it could not be displayed).
function Ads.OnClosed(result, revenue, precision)
    if result == "not_load" and Ads.component and Ads.tries < Ads.maxTries then
        Ads.component:StartCoroutine(function()
            coroutine.yield(Wait.Seconds(Ads.retrySeconds))
            Ads.Show()
        end)
        return
    end
    if Ads.kind == Ads.RewardedVideo then
        if result == "succ" then
            Ads.rewards = Ads.rewards + 1
            Hotfix.Lobby.AddGold(Ads.rewardGold)
            Hotfix.Log("Ads.Reward", Ads.rewardGold, "gold for", tostring(Ads.placement), "revenue", revenue, precision)
        else
            Hotfix.Log("Ads.NoReward", result)
        end
        Offer(Ads.Interstitial, "lobby_break")
    else
        Hotfix.Log("Ads.BreakOver", result, revenue, precision)
        Ads.kind = nil
    end
end
