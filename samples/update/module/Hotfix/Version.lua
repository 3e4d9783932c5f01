-- The version of this module build; a hot update replaces this file.
Hotfix.ModuleVersion = "1.0.1"
