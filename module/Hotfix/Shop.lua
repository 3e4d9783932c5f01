-- The shop, opened from the lobby's SHOP button: a gem pack bought with the lobby's gold. The + and -
-- buttons repeat while held (the first step at the press, then ten a second), so a player can count
-- up a large order quickly; the gold and the price are shown in large-number units.
Hotfix.Shop = Hotfix.Shop or { count = 1, gems = 0, price = 20000, maxCount = 99 }
local Shop = Hotfix.Shop

local function Units(n) return Redizad.GoldNumTool.NumUnit(n) end

local function Find(path, typeName)
    local object = Shop.root:FindChild(path)
    local component = object and object:GetComponent(typeName)
    if not component then Hotfix.Log("Shop: no " .. typeName .. " at " .. path) end
    return component
end

local function SetText(text, value)
    if text then text.text = value end
end

local function Show()
    local lobby = Hotfix.Lobby
    SetText(Shop.goldText, Units(lobby.gold))
    SetText(Shop.countText, tostring(Shop.count))
    SetText(Shop.priceText, "Price: " .. Units(Shop.count * Shop.price) .. " gold")
    SetText(Shop.gemsText, "You own " .. Shop.gems .. (Shop.gems == 1 and " gem" or " gems"))
end

local function Step(by)
    local count = math.max(1, math.min(Shop.maxCount, Shop.count + by))
    if count == Shop.count then return end
    Shop.count = count
    Show()
end

-- Builds the screen on first use; later opens show it again with the current figures.
function Shop.Open()
    if not Shop.root then
        Shop.root = Redizad.SceneAssets.Instantiate("Shop", "Shop")
        if not Shop.root then
            Hotfix.Log("Shop.Open: the shop bundle is missing")
            return
        end
        Shop.goldText = Find("Header/GoldText", "UI.Text")
        Shop.countText = Find("Card/CountText", "UI.Text")
        Shop.priceText = Find("Card/PriceText", "UI.Text")
        Shop.gemsText = Find("Card/GemsText", "UI.Text")
        Shop.statusText = Find("StatusText", "UI.Text")
        local plus = Find("Card/PlusButton", "Redizad.LongClickCTButton")
        if plus then plus.onLongClick:AddListener(function() Step(1) end) end
        local minus = Find("Card/MinusButton", "Redizad.LongClickCTButton")
        if minus then minus.onLongClick:AddListener(function() Step(-1) end) end
        local buy = Find("BuyButton", "UI.Button")
        if buy then buy.onClick = Shop.Buy end
        local back = Find("Header/BackButton", "UI.Button")
        if back then back.onClick = Shop.Close end
    end
    Shop.root:SetActive(true)
    SetText(Shop.statusText, "")
    Show()
    Hotfix.Log("Shop.Open gold", Hotfix.Lobby.gold, "count", Shop.count)
end

function Shop.Buy()
    local lobby = Hotfix.Lobby
    local cost = Shop.count * Shop.price
    if cost > lobby.gold then
        SetText(Shop.statusText, "Not enough gold")
        Hotfix.Log("Shop.Buy refused", Shop.count, "gems cost", cost, "gold", lobby.gold)
        return
    end
    lobby.gold = lobby.gold - cost
    Shop.gems = Shop.gems + Shop.count
    if lobby.ShowGold then lobby.ShowGold() end
    SetText(Shop.statusText, "Bought " .. Shop.count .. " gems for " .. Units(cost) .. " gold")
    Hotfix.Log("Shop.Buy", Shop.count, "gems for", cost, "gold", lobby.gold, "gems", Shop.gems)
    Shop.count = 1
    Show()
end

function Shop.Close()
    if Shop.root then Shop.root:SetActive(false) end
    Hotfix.Log("Shop.Close gems", Shop.gems)
end
