-- Localised texts of scene objects: the shell asks for a text id whenever such an object is created.
Hotfix.Main = Hotfix.Main or {}
local Main = Hotfix.Main

function Main.SetLocalizationLanguage(sceneObject, id)
    Hotfix.Log("Main.SetLocalizationLanguage", sceneObject and sceneObject.name, tostring(id))
end
