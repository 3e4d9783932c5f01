-- Localised texts of scene objects: the shell asks for a text id whenever such an object is created.
Hotfix.Main = Hotfix.Main or {}
local Main = Hotfix.Main

function Main.SetLocalizationLanguage(sceneObject, id)
    Hotfix.Log("Main.SetLocalizationLanguage", sceneObject and sceneObject.name, tostring(id))
end

-- The lobby's quit button: the shell's own quit box asks the player (OK quits, Cancel goes back).
function Main.AskToQuit()
    local box = Redizad.VersionUpdater.quitMsgBox
    if box then
        box:ShowPanel()
        Hotfix.Log("Main.AskToQuit: the quit box is open")
    else
        Hotfix.Log("Main.AskToQuit: no quit box")
    end
end
