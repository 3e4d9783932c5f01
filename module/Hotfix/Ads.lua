-- Rewarded ads: once the player is ready the lobby offers one bonus ad; while no ad is loaded yet the
-- offer is made again a little later, a few times. A watched ad pays its gold.
Hotfix.Ads = Hotfix.Ads or { tries = 0, maxTries = 10, retrySeconds = 2, rewardGold = 100000, rewards = 0 }
local Ads = Hotfix.Ads
Ads.RewardedVideo = 1

function Ads.OfferBonus(component, placement)
    Ads.component = component
    Ads.placement = placement
    Ads.tries = 0
    Ads.Show()
end

function Ads.Show()
    Ads.tries = Ads.tries + 1
    Hotfix.Log("Ads.Show", Ads.placement, "try", Ads.tries)
    Redizad.SDKInstance.ShowAd(Ads.RewardedVideo, Ads.placement)
end

-- The shell's "OnAdClose": "succ" (watched, rewarded), "fail" (closed early) or "not_load".
function Ads.OnClosed(result, revenue, precision)
    if result == "succ" then
        Ads.rewards = Ads.rewards + 1
        Hotfix.Lobby.AddGold(Ads.rewardGold)
        Hotfix.Log("Ads.Reward", Ads.rewardGold, "gold for", tostring(Ads.placement), "revenue", revenue, precision)
    elseif result == "not_load" and Ads.component and Ads.tries < Ads.maxTries then
        Ads.component:StartCoroutine(function()
            coroutine.yield(Wait.Seconds(Ads.retrySeconds))
            Ads.Show()
        end)
    else
        Hotfix.Log("Ads.NoReward", result)
    end
end
