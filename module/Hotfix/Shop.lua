-- The shop, opened from the lobby's SHOP button: a gem pack bought with the lobby's gold. The + and -
-- buttons repeat while held (the first step at the press, then ten a second), so a player can count
-- up a large order quickly; the gold and the price are shown in large-number units.
Hotfix.Shop = Hotfix.Shop or { count = 1, gems = 0, price = 20000, maxCount = 99 }
local Shop = Hotfix.Shop
local SetText = Hotfix.SetText

local function Units(n) return Redizad.GoldNumTool.NumUnit(n) end

local function Show()
    SetText(Shop.goldText, Units(Hotfix.Lobby.gold))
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

local function Build(root)
    local function Part(path, typeName) return Hotfix.Part("Shop", root, path, typeName) end
    Shop.goldText = Part("Header/GoldText", "UI.Text")
    Shop.countText = Part("Card/CountText", "UI.Text")
    Shop.priceText = Part("Card/PriceText", "UI.Text")
    Shop.gemsText = Part("Card/GemsText", "UI.Text")
    Shop.statusText = Part("StatusText", "UI.Text")
    local plus = Part("Card/PlusButton", "Redizad.LongClickCTButton")
    if plus then plus.onLongClick:AddListener(function() Step(1) end) end
    local minus = Part("Card/MinusButton", "Redizad.LongClickCTButton")
    if minus then minus.onLongClick:AddListener(function() Step(-1) end) end
    Hotfix.OnClick("Shop", root, "BuyButton", Shop.Buy)
    Hotfix.OnClick("Shop", root, "Header/BackButton", Shop.Close)
end

function Shop.Open()
    if not Hotfix.ShowScreen(Shop, "Shop", Build) then return end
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
    Hotfix.HideScreen(Shop)
    Hotfix.Log("Shop.Close gems", Shop.gems)
end
