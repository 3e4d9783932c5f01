-- The static check of the module against what the shell binds (luacheck).
-- Generated from the binding registry by `cmake --build build --target module-surface`; do not edit.
std = "none"
max_line_length = false
-- Component hooks are methods by contract: one that ignores its object is fine.
self = false
read_globals = {
  ["_G"] = { other_fields = true, fields = {
  } },
  ["coroutine"] = { fields = {
    ["close"] = { other_fields = true },
    ["create"] = { other_fields = true },
    ["isyieldable"] = { other_fields = true },
    ["resume"] = { other_fields = true },
    ["running"] = { other_fields = true },
    ["status"] = { other_fields = true },
    ["wrap"] = { other_fields = true },
    ["yield"] = { other_fields = true },
  } },
  ["math"] = { fields = {
    ["abs"] = { other_fields = true },
    ["acos"] = { other_fields = true },
    ["asin"] = { other_fields = true },
    ["atan"] = { other_fields = true },
    ["atan2"] = { other_fields = true },
    ["ceil"] = { other_fields = true },
    ["cos"] = { other_fields = true },
    ["cosh"] = { other_fields = true },
    ["deg"] = { other_fields = true },
    ["exp"] = { other_fields = true },
    ["floor"] = { other_fields = true },
    ["fmod"] = { other_fields = true },
    ["frexp"] = { other_fields = true },
    ["huge"] = { other_fields = true },
    ["ldexp"] = { other_fields = true },
    ["log"] = { other_fields = true },
    ["log10"] = { other_fields = true },
    ["max"] = { other_fields = true },
    ["maxinteger"] = { other_fields = true },
    ["min"] = { other_fields = true },
    ["mininteger"] = { other_fields = true },
    ["modf"] = { other_fields = true },
    ["pi"] = { other_fields = true },
    ["pow"] = { other_fields = true },
    ["rad"] = { other_fields = true },
    ["random"] = { other_fields = true },
    ["randomseed"] = { other_fields = true },
    ["sin"] = { other_fields = true },
    ["sinh"] = { other_fields = true },
    ["sqrt"] = { other_fields = true },
    ["tan"] = { other_fields = true },
    ["tanh"] = { other_fields = true },
    ["tointeger"] = { other_fields = true },
    ["type"] = { other_fields = true },
    ["ult"] = { other_fields = true },
  } },
  ["os"] = { fields = {
    ["clock"] = { other_fields = true },
    ["date"] = { other_fields = true },
    ["difftime"] = { other_fields = true },
    ["time"] = { other_fields = true },
  } },
  ["string"] = { fields = {
    ["byte"] = { other_fields = true },
    ["char"] = { other_fields = true },
    ["dump"] = { other_fields = true },
    ["find"] = { other_fields = true },
    ["format"] = { other_fields = true },
    ["gmatch"] = { other_fields = true },
    ["gsub"] = { other_fields = true },
    ["len"] = { other_fields = true },
    ["lower"] = { other_fields = true },
    ["match"] = { other_fields = true },
    ["pack"] = { other_fields = true },
    ["packsize"] = { other_fields = true },
    ["rep"] = { other_fields = true },
    ["reverse"] = { other_fields = true },
    ["sub"] = { other_fields = true },
    ["unpack"] = { other_fields = true },
    ["upper"] = { other_fields = true },
  } },
  ["table"] = { fields = {
    ["concat"] = { other_fields = true },
    ["insert"] = { other_fields = true },
    ["move"] = { other_fields = true },
    ["pack"] = { other_fields = true },
    ["remove"] = { other_fields = true },
    ["sort"] = { other_fields = true },
    ["unpack"] = { other_fields = true },
  } },
  ["utf8"] = { fields = {
    ["char"] = { other_fields = true },
    ["charpattern"] = { other_fields = true },
    ["codepoint"] = { other_fields = true },
    ["codes"] = { other_fields = true },
    ["len"] = { other_fields = true },
    ["offset"] = { other_fields = true },
  } },
  ["_VERSION"] = {},
  ["assert"] = {},
  ["collectgarbage"] = {},
  ["error"] = {},
  ["getmetatable"] = {},
  ["ipairs"] = {},
  ["load"] = {},
  ["next"] = {},
  ["pairs"] = {},
  ["pcall"] = {},
  ["print"] = {},
  ["rawequal"] = {},
  ["rawget"] = {},
  ["rawlen"] = {},
  ["rawset"] = {},
  ["select"] = {},
  ["setmetatable"] = {},
  ["tonumber"] = {},
  ["tostring"] = {},
  ["type"] = {},
  ["warn"] = {},
  ["xpcall"] = {},
  ["Async"] = { fields = {
    ["Await"] = { other_fields = true },
    ["Start"] = { other_fields = true },
  } },
  ["Color"] = { fields = {
    ["white"] = { fields = { ["r"] = { read_only = false, other_fields = true }, ["g"] = { read_only = false, other_fields = true }, ["b"] = { read_only = false, other_fields = true }, ["a"] = { read_only = false, other_fields = true }, } },
    ["black"] = { fields = { ["r"] = { read_only = false, other_fields = true }, ["g"] = { read_only = false, other_fields = true }, ["b"] = { read_only = false, other_fields = true }, ["a"] = { read_only = false, other_fields = true }, } },
    ["clear"] = { fields = { ["r"] = { read_only = false, other_fields = true }, ["g"] = { read_only = false, other_fields = true }, ["b"] = { read_only = false, other_fields = true }, ["a"] = { read_only = false, other_fields = true }, } },
    ["red"] = { fields = { ["r"] = { read_only = false, other_fields = true }, ["g"] = { read_only = false, other_fields = true }, ["b"] = { read_only = false, other_fields = true }, ["a"] = { read_only = false, other_fields = true }, } },
    ["green"] = { fields = { ["r"] = { read_only = false, other_fields = true }, ["g"] = { read_only = false, other_fields = true }, ["b"] = { read_only = false, other_fields = true }, ["a"] = { read_only = false, other_fields = true }, } },
    ["blue"] = { fields = { ["r"] = { read_only = false, other_fields = true }, ["g"] = { read_only = false, other_fields = true }, ["b"] = { read_only = false, other_fields = true }, ["a"] = { read_only = false, other_fields = true }, } },
    ["new"] = { other_fields = true },
  } },
  ["Component"] = { fields = {
  } },
  ["FestivalElementController"] = { fields = {
  } },
  ["Json"] = { fields = {
    ["Decode"] = { other_fields = true },
    ["Encode"] = { other_fields = true },
  } },
  ["LocalConfig"] = { fields = {
    ["StudentID"] = { read_only = false, other_fields = true },
    ["Password"] = { read_only = false, other_fields = true },
    ["Token"] = { read_only = false, other_fields = true },
    ["HttpHostSceneABs"] = { other_fields = true },
    ["HttpHost"] = { other_fields = true },
  } },
  ["LocalResServerConfig"] = { fields = {
    ["Load"] = { other_fields = true },
  } },
  ["Log"] = { fields = {
    ["Info"] = { other_fields = true },
    ["Warning"] = { other_fields = true },
    ["Error"] = { other_fields = true },
  } },
  ["LoopDatePikcer"] = { fields = {
    ["DatePikcerMain"] = { fields = {
    } },
  } },
  ["Quaternion"] = { fields = {
    ["identity"] = { fields = { ["x"] = { read_only = false, other_fields = true }, ["y"] = { read_only = false, other_fields = true }, ["z"] = { read_only = false, other_fields = true }, ["w"] = { read_only = false, other_fields = true }, ["inverse"] = { other_fields = true }, } },
    ["new"] = { other_fields = true },
    ["Euler"] = { other_fields = true },
    ["Dot"] = { other_fields = true },
    ["Inverse"] = { other_fields = true },
    ["AngleAxis"] = { other_fields = true },
  } },
  ["Redizad"] = { fields = {
    ["AppCalliOS"] = { fields = {
      ["GoToCommnet"] = { other_fields = true },
    } },
    ["AppConfig"] = { fields = {
      ["TestCardList"] = { fields = {
      } },
      ["UIIds"] = { fields = {
      } },
      ["inst"] = { other_fields = true },
      ["DLLName"] = { other_fields = true },
      ["EnterpointClass"] = { other_fields = true },
      ["EnterpointMethod"] = { other_fields = true },
      ["DispatchEventMethod"] = { other_fields = true },
      ["ConsoleIdentifierKey"] = { other_fields = true },
      ["branches"] = { other_fields = true },
      ["platforms"] = { other_fields = true },
      ["IdentifierKey"] = { other_fields = true },
      ["InitClear"] = { other_fields = true },
    } },
    ["AvatarImageDrager"] = { fields = {
    } },
    ["ButtonEvent"] = { fields = {
    } },
    ["ButtonSoundPlayer"] = { fields = {
      ["IsOpen"] = { read_only = false, other_fields = true },
      ["PlaySound"] = { other_fields = true },
      ["Open"] = { other_fields = true },
    } },
    ["Calendar"] = { fields = {
    } },
    ["ClientIPs"] = { fields = {
      ["IPv4v6"] = { other_fields = true },
      ["IPv4"] = { other_fields = true },
      ["IPv6"] = { other_fields = true },
    } },
    ["ColorTintButton"] = { fields = {
    } },
    ["ConfigReader"] = { fields = {
      ["Read"] = { other_fields = true },
    } },
    ["CultureConverter"] = { fields = {
      ["culture"] = { other_fields = true },
      ["ToSingle"] = { other_fields = true },
      ["ToDouble"] = { other_fields = true },
      ["ToInt32"] = { other_fields = true },
      ["ToUInt32"] = { other_fields = true },
      ["ToBoolean"] = { other_fields = true },
    } },
    ["CustomPointerButton"] = { fields = {
    } },
    ["CustomPointerClick"] = { fields = {
      ["Get"] = { other_fields = true },
    } },
    ["Date"] = { fields = {
      ["New"] = { other_fields = true },
    } },
    ["DateControl"] = { fields = {
      ["GetDateInfo"] = { other_fields = true },
    } },
    ["DatePicker"] = { fields = {
    } },
    ["DevelopEnterpoint"] = { fields = {
      ["UserEmail"] = { read_only = false, other_fields = true },
      ["UserPSW"] = { read_only = false, other_fields = true },
    } },
    ["GoldNumTool"] = { fields = {
      ["NumUnit"] = { other_fields = true },
    } },
    ["HollowOutMask"] = { fields = {
    } },
    ["HotfixStatusType"] = { fields = {
      ["DllNull"] = { other_fields = true },
      ["DllLoading"] = { other_fields = true },
      ["DllLoaded"] = { other_fields = true },
      ["GameInited"] = { other_fields = true },
      ["Logined"] = { other_fields = true },
      ["UserReady"] = { other_fields = true },
    } },
    ["ImageDrager"] = { fields = {
    } },
    ["LongClickButton"] = { fields = {
    } },
    ["LongClickCTButton"] = { fields = {
    } },
    ["LongClickSSButton"] = { fields = {
    } },
    ["LoopScrollRect"] = { fields = {
    } },
    ["NetWork"] = { fields = {
      ["ActionStepAnalyzer"] = { fields = {
        ["New"] = { other_fields = true },
        ["Set"] = { other_fields = true },
        ["Remove"] = { other_fields = true },
      } },
      ["HTTPHelper"] = { fields = {
        ["ToRequestErrorString"] = { other_fields = true },
        ["ToHTTPResponseErrorString"] = { other_fields = true },
      } },
      ["HttpCertificateHandler"] = { fields = {
        ["New"] = { other_fields = true },
      } },
      ["HttpRequest"] = { fields = {
        ["New"] = { other_fields = true },
        ["Hash"] = { other_fields = true },
      } },
      ["WWWForm"] = { fields = {
      } },
      ["WWWFormField"] = { fields = {
      } },
      ["WebRequestAnalyzer"] = { fields = {
        ["Add"] = { other_fields = true },
        ["Remove"] = { other_fields = true },
        ["AddInfo"] = { other_fields = true },
      } },
    } },
    ["ParticleMovement"] = { fields = {
    } },
    ["PointerButton"] = { fields = {
    } },
    ["PointerEventData"] = { fields = {
    } },
    ["QuitBoxUI"] = { fields = {
    } },
    ["RediZadBaseEvent"] = { fields = {
      ["New"] = { other_fields = true },
    } },
    ["RediZadEventDispatcher"] = { fields = {
      ["Instance"] = { other_fields = true },
    } },
    ["RequestPanel"] = { fields = {
    } },
    ["SDKInstance"] = { fields = {
      ["CurrentRegionName"] = { read_only = false, other_fields = true },
      ["UserNotificationStatus"] = { read_only = false, other_fields = true },
      ["GetAppBuildCode"] = { other_fields = true },
      ["GetDeviceADID"] = { other_fields = true },
      ["GetGooglePlayServiceAvailable"] = { other_fields = true },
      ["ShowUserNotificationAlert"] = { other_fields = true },
      ["OpenAlbum"] = { other_fields = true },
      ["StartGetLastLocation"] = { other_fields = true },
      ["AutoGetLastLocation"] = { other_fields = true },
      ["GetGPSState"] = { other_fields = true },
      ["GetGPSInfo"] = { other_fields = true },
      ["GetTelephonySimOperatorName"] = { other_fields = true },
      ["InitAIHelp"] = { other_fields = true },
      ["ShowConversationAIHelp"] = { other_fields = true },
      ["UpdateUserInfoAIHelp"] = { other_fields = true },
      ["ResetUserInfoAIHelp"] = { other_fields = true },
      ["LaunchKYCSdk"] = { other_fields = true },
      ["LaunchPayment"] = { other_fields = true },
      ["InitForterSdk"] = { other_fields = true },
      ["ForterTrackAction"] = { other_fields = true },
      ["GetForterDeviceUID"] = { other_fields = true },
      ["UpdateRiskifiedSessionToken"] = { other_fields = true },
      ["LogRiskifiedRequest"] = { other_fields = true },
      ["GetRiskifiedDeviceID"] = { other_fields = true },
      ["SetGameReadyGooglePay"] = { other_fields = true },
      ["QuerySkuDetailsGooglePay"] = { other_fields = true },
      ["QueryPurchasesGooglePay"] = { other_fields = true },
      ["LaunchBillingFlowGooglePay"] = { other_fields = true },
      ["LaunchReviewFlowGooglePay"] = { other_fields = true },
      ["ShowAd"] = { other_fields = true },
      ["ShowMaxAdCreativeDebugger"] = { other_fields = true },
      ["ShowMaxAdMediationDebugger"] = { other_fields = true },
      ["SetOneSExternalUserId"] = { other_fields = true },
      ["GetOneSPushUserId"] = { other_fields = true },
      ["SendOneSPushToSelf"] = { other_fields = true },
      ["SendOneSTag"] = { other_fields = true },
      ["SendOneSTags"] = { other_fields = true },
      ["OneSignalPromptForPush"] = { other_fields = true },
      ["GetAppsFlyerId"] = { other_fields = true },
      ["SetAppsFlyerUserId"] = { other_fields = true },
      ["SendAFEvent"] = { other_fields = true },
      ["LogFBEvent"] = { other_fields = true },
      ["LogFBPurchaseEvent"] = { other_fields = true },
      ["SetBuglyUserId"] = { other_fields = true },
      ["SetTAUserId"] = { other_fields = true },
      ["SetTACalibrateTime"] = { other_fields = true },
      ["SendTAEvent"] = { other_fields = true },
      ["SendTAUserSet"] = { other_fields = true },
      ["SendTAUserSetOnce"] = { other_fields = true },
      ["ShowAdSucc"] = { other_fields = true },
      ["SetStatusBarHidden"] = { other_fields = true },
    } },
    ["SDKKeyValues"] = { fields = {
      ["paymentCenterDomain"] = { other_fields = true },
      ["paymentCenterAppKey"] = { other_fields = true },
      ["paymentCenterClientAS"] = { other_fields = true },
    } },
    ["SceneAssets"] = { fields = {
      ["Instantiate"] = { other_fields = true },
    } },
    ["ScratchCardController"] = { fields = {
    } },
    ["Sprite"] = { fields = {
      ["Find"] = { other_fields = true },
      ["FindImage"] = { other_fields = true },
    } },
    ["SpriteAnimPlayer"] = { fields = {
    } },
    ["SpriteSwapButton"] = { fields = {
    } },
    ["UISkeletonController"] = { fields = {
    } },
    ["Utils"] = { fields = {
      ["VersionBitLength"] = { other_fields = true },
      ["DefVersionString"] = { other_fields = true },
      ["DistinctIdTable"] = { other_fields = true },
      ["GetDeviceUID"] = { other_fields = true },
      ["StringVersionToIntVersion"] = { other_fields = true },
      ["CreateRandomIds"] = { other_fields = true },
      ["GetRandomListIdxs"] = { other_fields = true },
      ["GetRoute"] = { other_fields = true },
      ["GetFileStreamingAssetsPath"] = { other_fields = true },
      ["GetFileSize"] = { other_fields = true },
      ["GetFileHashString"] = { other_fields = true },
      ["Base64StringToInt32s"] = { other_fields = true },
      ["PrintBase64StringToInt32s"] = { other_fields = true },
      ["SetDebugLogEnabled"] = { other_fields = true },
      ["SetBackgroundLoadingPriority"] = { other_fields = true },
    } },
    ["VersionMsgBox"] = { fields = {
    } },
    ["VersionUpdater"] = { fields = {
      ["quitMsgBox"] = { other_fields = true },
      ["VersionMsgBoxInst"] = { other_fields = true },
      ["SupportEmail"] = { read_only = false, other_fields = true },
      ["UserId"] = { other_fields = true },
      ["UID"] = { other_fields = true },
      ["SendServiceEmail"] = { other_fields = true },
      ["ShowQuitBoxUI"] = { other_fields = true },
    } },
    ["iOSPaypalController"] = { fields = {
      ["UpdateElements"] = { other_fields = true },
    } },
  } },
  ["SceneObject"] = { fields = {
    ["Find"] = { other_fields = true },
    ["Create"] = { other_fields = true },
  } },
  ["UI"] = { fields = {
    ["Button"] = { fields = {
    } },
    ["Mesh"] = { fields = {
    } },
    ["Text"] = { fields = {
    } },
  } },
  ["Vector2"] = { fields = {
    ["zero"] = { fields = { ["x"] = { read_only = false, other_fields = true }, ["y"] = { read_only = false, other_fields = true }, ["magnitude"] = { other_fields = true }, ["sqrMagnitude"] = { other_fields = true }, ["normalized"] = { other_fields = true }, } },
    ["one"] = { fields = { ["x"] = { read_only = false, other_fields = true }, ["y"] = { read_only = false, other_fields = true }, ["magnitude"] = { other_fields = true }, ["sqrMagnitude"] = { other_fields = true }, ["normalized"] = { other_fields = true }, } },
    ["up"] = { fields = { ["x"] = { read_only = false, other_fields = true }, ["y"] = { read_only = false, other_fields = true }, ["magnitude"] = { other_fields = true }, ["sqrMagnitude"] = { other_fields = true }, ["normalized"] = { other_fields = true }, } },
    ["down"] = { fields = { ["x"] = { read_only = false, other_fields = true }, ["y"] = { read_only = false, other_fields = true }, ["magnitude"] = { other_fields = true }, ["sqrMagnitude"] = { other_fields = true }, ["normalized"] = { other_fields = true }, } },
    ["left"] = { fields = { ["x"] = { read_only = false, other_fields = true }, ["y"] = { read_only = false, other_fields = true }, ["magnitude"] = { other_fields = true }, ["sqrMagnitude"] = { other_fields = true }, ["normalized"] = { other_fields = true }, } },
    ["right"] = { fields = { ["x"] = { read_only = false, other_fields = true }, ["y"] = { read_only = false, other_fields = true }, ["magnitude"] = { other_fields = true }, ["sqrMagnitude"] = { other_fields = true }, ["normalized"] = { other_fields = true }, } },
    ["new"] = { other_fields = true },
    ["Dot"] = { other_fields = true },
    ["Distance"] = { other_fields = true },
    ["Magnitude"] = { other_fields = true },
    ["Normalize"] = { other_fields = true },
    ["Lerp"] = { other_fields = true },
  } },
  ["Vector3"] = { fields = {
    ["zero"] = { fields = { ["x"] = { read_only = false, other_fields = true }, ["y"] = { read_only = false, other_fields = true }, ["z"] = { read_only = false, other_fields = true }, ["magnitude"] = { other_fields = true }, ["sqrMagnitude"] = { other_fields = true }, ["normalized"] = { other_fields = true }, } },
    ["one"] = { fields = { ["x"] = { read_only = false, other_fields = true }, ["y"] = { read_only = false, other_fields = true }, ["z"] = { read_only = false, other_fields = true }, ["magnitude"] = { other_fields = true }, ["sqrMagnitude"] = { other_fields = true }, ["normalized"] = { other_fields = true }, } },
    ["up"] = { fields = { ["x"] = { read_only = false, other_fields = true }, ["y"] = { read_only = false, other_fields = true }, ["z"] = { read_only = false, other_fields = true }, ["magnitude"] = { other_fields = true }, ["sqrMagnitude"] = { other_fields = true }, ["normalized"] = { other_fields = true }, } },
    ["down"] = { fields = { ["x"] = { read_only = false, other_fields = true }, ["y"] = { read_only = false, other_fields = true }, ["z"] = { read_only = false, other_fields = true }, ["magnitude"] = { other_fields = true }, ["sqrMagnitude"] = { other_fields = true }, ["normalized"] = { other_fields = true }, } },
    ["left"] = { fields = { ["x"] = { read_only = false, other_fields = true }, ["y"] = { read_only = false, other_fields = true }, ["z"] = { read_only = false, other_fields = true }, ["magnitude"] = { other_fields = true }, ["sqrMagnitude"] = { other_fields = true }, ["normalized"] = { other_fields = true }, } },
    ["right"] = { fields = { ["x"] = { read_only = false, other_fields = true }, ["y"] = { read_only = false, other_fields = true }, ["z"] = { read_only = false, other_fields = true }, ["magnitude"] = { other_fields = true }, ["sqrMagnitude"] = { other_fields = true }, ["normalized"] = { other_fields = true }, } },
    ["forward"] = { fields = { ["x"] = { read_only = false, other_fields = true }, ["y"] = { read_only = false, other_fields = true }, ["z"] = { read_only = false, other_fields = true }, ["magnitude"] = { other_fields = true }, ["sqrMagnitude"] = { other_fields = true }, ["normalized"] = { other_fields = true }, } },
    ["back"] = { fields = { ["x"] = { read_only = false, other_fields = true }, ["y"] = { read_only = false, other_fields = true }, ["z"] = { read_only = false, other_fields = true }, ["magnitude"] = { other_fields = true }, ["sqrMagnitude"] = { other_fields = true }, ["normalized"] = { other_fields = true }, } },
    ["new"] = { other_fields = true },
    ["Dot"] = { other_fields = true },
    ["Cross"] = { other_fields = true },
    ["Distance"] = { other_fields = true },
    ["Magnitude"] = { other_fields = true },
    ["Normalize"] = { other_fields = true },
    ["Lerp"] = { other_fields = true },
  } },
  ["Wait"] = { fields = {
    ["EndOfFrame"] = { other_fields = true },
    ["NextFrame"] = { other_fields = true },
    ["RealSeconds"] = { other_fields = true },
    ["Request"] = { other_fields = true },
    ["Seconds"] = { other_fields = true },
    ["Until"] = { other_fields = true },
  } },
}
globals = {
  ["Hotfix"] = { other_fields = true, read_only = false, fields = {
    ["NetWork"] = { fields = {
      ["AppWebSocket"] = { fields = {
        ["Initialize"] = { other_fields = true },
        ["DebugLog"] = { other_fields = true },
      } },
    } },
  } },
}
