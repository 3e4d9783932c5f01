-- Callbacks of the outside services, carried into the module by the shell. Every argument is a text.
Hotfix.SDKCalls = Hotfix.SDKCalls or {}
local SDKCalls = Hotfix.SDKCalls

-- A purchase token is a secret: pay messages are logged with every "...token" text masked, also
-- inside JSON carried as a text (\"purchaseToken\":\"...\").
local function MaskTokens(message)
    message = message:gsub('("[%w_]*[Tt]oken"%s*:%s*")[^"]*"', '%1***"')
    message = message:gsub('(\\"[%w_]*[Tt]oken\\"%s*:%s*\\")[^\\"]*\\"', '%1***\\"')
    return message
end

function SDKCalls.OnReceiveMessage(message)
    Hotfix.Log("SDKCalls.OnReceiveMessage", message)
end

function SDKCalls.OnPayMsg(message)
    Hotfix.Log("SDKCalls.OnPayMsg", MaskTokens(message))
end

function SDKCalls.OnReview(message)
    Hotfix.Log("SDKCalls.OnReview", message)
end

function SDKCalls.OneSignalEvent(eventName, eventJson)
    Hotfix.Log("SDKCalls.OneSignalEvent", eventName, eventJson)
end

function SDKCalls.OnAFConversionData(status, conversionData)
    Hotfix.Log("SDKCalls.OnAFConversionData", status, conversionData)
end

function SDKCalls.OnStateMachineMessage(messageName, targetName)
    Hotfix.Log("SDKCalls.OnStateMachineMessage", messageName, targetName)
end

function SDKCalls.OnAdShow(adId)
    Hotfix.Log("SDKCalls.OnAdShow", adId)
end

function SDKCalls.OnAdClose(result, revenue, revenuePrecision)
    Hotfix.Log("SDKCalls.OnAdClose", result, revenue, revenuePrecision)
    Hotfix.Ads.OnClosed(result, revenue, revenuePrecision)
end

function SDKCalls.OnAdRevenued(revenue, revenuePrecision)
    Hotfix.Log("SDKCalls.OnAdRevenued", revenue, revenuePrecision)
end
