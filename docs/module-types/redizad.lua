---@meta
-- The shell's surface for the hot-update module, for the Lua language server.
-- Generated from the binding registry by `cmake --build build --target module-surface`; do not edit.

---@class Async
Async = {}

---@param w any
function Async.Await(w) end

---@param component any
---@param f any
function Async.Start(component, f) end

---@class Color
---@overload fun(...): Color
---@field r number
---@field g number
---@field b number
---@field a number
---@field white Color
---@field black Color
---@field clear Color
---@field red Color
---@field green Color
---@field blue Color
Color = {}

---@param ... any
function Color.new(...) end

---@class Component
---@field isAlive boolean
---@field typeName string
---@field sceneObject SceneObject?
---@field enabled boolean
Component = {}

---@param arg1 any
---@return integer
function Component:StartCoroutine(arg1) end

---@param arg1 integer
function Component:StopCoroutine(arg1) end

---@param arg1 string
---@param arg2 number
---@param arg3 any
function Component:Invoke(arg1, arg2, arg3) end

---@return string
function Component:ToString() end

---@class FestivalElementController
FestivalElementController = {}

---@param arg1 integer
function FestivalElementController:SetFestival(arg1) end

---@class Hotfix
---@field NetWork Hotfix.NetWork
Hotfix = {}

---@class Hotfix.NetWork
---@field AppWebSocket Hotfix.NetWork.AppWebSocket
Hotfix.NetWork = {}

---@class Hotfix.NetWork.AppWebSocket
---@field isAlive boolean
Hotfix.NetWork.AppWebSocket = {}

---@return Hotfix.NetWork.AppWebSocket
function Hotfix.NetWork.AppWebSocket.Initialize() end

---@param arg1 string
function Hotfix.NetWork.AppWebSocket.DebugLog(arg1) end

function Hotfix.NetWork.AppWebSocket:Connect() end

function Hotfix.NetWork.AppWebSocket:ReConnect() end

---@param arg1 string
function Hotfix.NetWork.AppWebSocket:Send(arg1) end

function Hotfix.NetWork.AppWebSocket:Close() end

---@return string[]?
function Hotfix.NetWork.AppWebSocket:GetMsgs() end

function Hotfix.NetWork.AppWebSocket:ClearMsg() end

---@param arg1 string
function Hotfix.NetWork.AppWebSocket:AddMsg(arg1) end

---@class Json
Json = {}

---@param s any
function Json.Decode(s) end

---@param v any
function Json.Encode(v) end

---@class LocalConfig
---@field StudentID string
---@field Password string
---@field Token string
---@field HttpHostSceneABs string
LocalConfig = {}

---@param arg1 integer
---@return string
function LocalConfig.HttpHost(arg1) end

---@class LocalResServerConfig
---@field URL string
---@field lastSelHotfixVer integer
---@field Name integer
---@field User integer
LocalResServerConfig = {}

---@return LocalResServerConfig
function LocalResServerConfig.Load() end

---@return string
function LocalResServerConfig:LocalResFullURL() end

---@return string
function LocalResServerConfig:ToString() end

---@class Log
Log = {}

---@param arg1 any
function Log.Info(arg1) end

---@param arg1 any
function Log.Warning(arg1) end

---@param arg1 any
function Log.Error(arg1) end

---@class LoopDatePikcer
---@field DatePikcerMain LoopDatePikcer.DatePikcerMain
LoopDatePikcer = {}

---@class LoopDatePikcer.DatePikcerMain
LoopDatePikcer.DatePikcerMain = {}

---@param arg1 integer
---@param arg2 integer
---@param arg3 integer
function LoopDatePikcer.DatePikcerMain:SetDate(arg1, arg2, arg3) end

---@return string
function LoopDatePikcer.DatePikcerMain:GetDateMMDDYYYY() end

---@class Quaternion
---@overload fun(...): Quaternion
---@field x number
---@field y number
---@field z number
---@field w number
---@field inverse Quaternion
---@field identity Quaternion
Quaternion = {}

---@param ... any
function Quaternion.new(...) end

---@param ... any
function Quaternion.Euler(...) end

---@param ... any
function Quaternion.Dot(...) end

---@param ... any
function Quaternion.Inverse(...) end

---@param ... any
function Quaternion.AngleAxis(...) end

---@class Redizad
---@field AppCalliOS Redizad.AppCalliOS
---@field AppConfig Redizad.AppConfig
---@field AvatarImageDrager Redizad.AvatarImageDrager
---@field ButtonEvent Redizad.ButtonEvent
---@field ButtonSoundPlayer Redizad.ButtonSoundPlayer
---@field Calendar Redizad.Calendar
---@field ClientIPs Redizad.ClientIPs
---@field ColorTintButton Redizad.ColorTintButton
---@field ConfigReader Redizad.ConfigReader
---@field CultureConverter Redizad.CultureConverter
---@field CustomPointerButton Redizad.CustomPointerButton
---@field CustomPointerClick Redizad.CustomPointerClick
---@field Date Redizad.Date
---@field DateControl Redizad.DateControl
---@field DatePicker Redizad.DatePicker
---@field DevelopEnterpoint Redizad.DevelopEnterpoint
---@field GoldNumTool Redizad.GoldNumTool
---@field HollowOutMask Redizad.HollowOutMask
---@field HotfixStatusType Redizad.HotfixStatusType
---@field ImageDrager Redizad.ImageDrager
---@field LongClickButton Redizad.LongClickButton
---@field LongClickCTButton Redizad.LongClickCTButton
---@field LongClickSSButton Redizad.LongClickSSButton
---@field LoopScrollRect Redizad.LoopScrollRect
---@field NetWork Redizad.NetWork
---@field ParticleMovement Redizad.ParticleMovement
---@field PointerButton Redizad.PointerButton
---@field PointerEventData Redizad.PointerEventData
---@field QuitBoxUI Redizad.QuitBoxUI
---@field RediZadBaseEvent Redizad.RediZadBaseEvent
---@field RediZadEventDispatcher Redizad.RediZadEventDispatcher
---@field RequestPanel Redizad.RequestPanel
---@field SDKInstance Redizad.SDKInstance
---@field SDKKeyValues Redizad.SDKKeyValues
---@field SceneAssets Redizad.SceneAssets
---@field ScratchCardController Redizad.ScratchCardController
---@field Sprite Redizad.Sprite
---@field SpriteAnimPlayer Redizad.SpriteAnimPlayer
---@field SpriteSwapButton Redizad.SpriteSwapButton
---@field UISkeletonController Redizad.UISkeletonController
---@field Utils Redizad.Utils
---@field VersionMsgBox Redizad.VersionMsgBox
---@field VersionUpdater Redizad.VersionUpdater
---@field iOSPaypalController Redizad.iOSPaypalController
Redizad = {}

---@class Redizad.AppCalliOS
Redizad.AppCalliOS = {}

---@param arg1 string
function Redizad.AppCalliOS.GoToCommnet(arg1) end

---@class Redizad.AppConfig
---@field TestCardList Redizad.AppConfig.TestCardList
---@field UIIds Redizad.AppConfig.UIIds
---@field inst Redizad.AppConfig?
---@field DLLName string
---@field EnterpointClass string
---@field EnterpointMethod string
---@field DispatchEventMethod string
---@field ConsoleIdentifierKey string
---@field branches string[]
---@field platforms string[]
---@field GSIdentifierCount integer
---@field ABOffsetEncypt boolean
---@field BuildRefreshVersionCode boolean
---@field TestCardListIdx integer
---@field TestCardLists Redizad.AppConfig.TestCardList[]
---@field UseTestDeviceUID boolean
---@field TestDeviceUID string
---@field UseTestAccountEmail string?
---@field UseTestAccountPsw string?
---@field ForceAFOrganic integer
---@field GuideAB integer
---@field SkipAutoPopUI boolean
---@field SkipGameGuide boolean
---@field SkipChargeGuide boolean
---@field ForceRecordGameVideo boolean
---@field UIIDFix Redizad.AppConfig.UIIds?
---@field selectedGS integer
---@field target_APPTYPE string
---@field target_APPNAME integer
---@field target_buildCode integer
---@field target_version string
---@field target_GSURL string
---@field targetAUTHKEY string
---@field targetSignIdentifier string
---@field targetAutoFitNotchScreen boolean
---@field target_TA_EVENT_PREFIX string
---@field AF_DEV_KEY string
---@field AF_APP_ID string
---@field AF_UWP_APP_ID string
---@field AF_CONVERSION_DATA boolean
---@field SKILLZ_URL string
---@field SKILLZ_APP_KEY string
---@field SKILLZ_SECRET_KEY string
---@field SKILLZ_STRING_FOR_IV string
---@field ONESIGNAL_APP_ID string
---@field BUGLY_APP_ID string
---@field FACEBOOK_APP_ID string
---@field FACEBOOK_CLIENT_TOKEN string
---@field MerchantId string
---@field IS_TEST_APP boolean
---@field ExtractFileVersion integer
---@field LogD boolean
---@field LogW boolean
Redizad.AppConfig = {}

---@return string
function Redizad.AppConfig.IdentifierKey() end

---@return boolean
function Redizad.AppConfig.InitClear() end

---@param arg1 integer
---@return string?
function Redizad.AppConfig:GSIdentifiers(arg1) end

---@class Redizad.AppConfig.TestCardList
---@field name string
---@field list string
Redizad.AppConfig.TestCardList = {}

---@class Redizad.AppConfig.UIIds
---@field ChargeBuyIds integer[]
---@field ChargeBuyRankId integer
---@field ChargeSailId integer
---@field TaskIds integer[]
---@field ChargeChoiceId integer
---@field ChargeUnlockId integer
---@field GrowthId integer
---@field CollectId integer
---@field LotterycardId integer
---@field VoteId integer
Redizad.AppConfig.UIIds = {}

---@class Redizad.AvatarImageDrager
---@field OnBeginDragCall fun(arg1: Redizad.AvatarImageDrager)
---@field OnDragingCall fun(arg1: Redizad.AvatarImageDrager)
---@field OnEndDragCall fun(arg1: Redizad.AvatarImageDrager)
Redizad.AvatarImageDrager = {}

---@param arg1 Redizad.Sprite
---@return boolean
function Redizad.AvatarImageDrager:SetSprite(arg1) end

function Redizad.AvatarImageDrager:ResetSprite() end

---@class Redizad.ButtonEvent
Redizad.ButtonEvent = {}

---@param arg1 fun()
function Redizad.ButtonEvent:AddListener(arg1) end

function Redizad.ButtonEvent:RemoveAllListeners() end

function Redizad.ButtonEvent:Invoke() end

---@class Redizad.ButtonSoundPlayer
---@field IsOpen boolean
Redizad.ButtonSoundPlayer = {}

---@param arg1 integer
function Redizad.ButtonSoundPlayer.PlaySound(arg1) end

---@param arg1 boolean
function Redizad.ButtonSoundPlayer.Open(arg1) end

---@class Redizad.Calendar
---@field selectedYear integer
---@field selectedMonth integer
Redizad.Calendar = {}

---@param arg1 Redizad.Date
function Redizad.Calendar:SetDate(arg1) end

---@param arg1 string
---@return boolean
function Redizad.Calendar:SetDateFromYYYYMMDD(arg1) end

---@param arg1 integer
---@return string
function Redizad.Calendar:ReturnDate(arg1) end

function Redizad.Calendar:BackMonth() end

function Redizad.Calendar:ForwardMonth() end

function Redizad.Calendar:BackYears() end

function Redizad.Calendar:ForwardYear() end

---@class Redizad.ClientIPs
Redizad.ClientIPs = {}

---@return string
function Redizad.ClientIPs.IPv4v6() end

---@return string
function Redizad.ClientIPs.IPv4() end

---@return string
function Redizad.ClientIPs.IPv6() end

---@class Redizad.ColorTintButton
---@field interactableColor boolean
Redizad.ColorTintButton = {}

---@class Redizad.ConfigReader
---@field Filename string
Redizad.ConfigReader = {}

---@param arg1 string
---@return Redizad.ConfigReader
function Redizad.ConfigReader.Read(arg1) end

---@param arg1 string
---@return string
function Redizad.ConfigReader:GetString(arg1) end

---@param arg1 string
---@return integer
function Redizad.ConfigReader:GetInt32(arg1) end

---@param arg1 string
---@return integer
function Redizad.ConfigReader:GetUInt32(arg1) end

---@param arg1 string
---@param arg2 string
function Redizad.ConfigReader:SetValue(arg1, arg2) end

---@return boolean
function Redizad.ConfigReader:Save() end

---@class Redizad.CultureConverter
---@field culture string
Redizad.CultureConverter = {}

---@param arg1 string
---@return number?
function Redizad.CultureConverter.ToSingle(arg1) end

---@param arg1 string
---@return number?
function Redizad.CultureConverter.ToDouble(arg1) end

---@param arg1 string
---@return integer?
function Redizad.CultureConverter.ToInt32(arg1) end

---@param arg1 string
---@return integer?
function Redizad.CultureConverter.ToUInt32(arg1) end

---@param arg1 string
---@return boolean?
function Redizad.CultureConverter.ToBoolean(arg1) end

---@class Redizad.CustomPointerButton
---@field onPointerDown Redizad.ButtonEvent
---@field onPointerUp Redizad.ButtonEvent
Redizad.CustomPointerButton = {}

---@class Redizad.CustomPointerClick
---@field onDown fun(arg1: SceneObject, arg2: Redizad.PointerEventData)
---@field onUp fun(arg1: SceneObject, arg2: Redizad.PointerEventData)
---@field onClick fun(arg1: SceneObject, arg2: Redizad.PointerEventData)
---@field onEnter fun(arg1: SceneObject, arg2: Redizad.PointerEventData)
---@field onExit fun(arg1: SceneObject, arg2: Redizad.PointerEventData)
---@field onDrag fun(arg1: SceneObject, arg2: Redizad.PointerEventData)
---@field onBeginDrag fun(arg1: SceneObject, arg2: Redizad.PointerEventData)
---@field onEndDrag fun(arg1: SceneObject, arg2: Redizad.PointerEventData)
Redizad.CustomPointerClick = {}

---@param arg1 SceneObject
---@return Redizad.CustomPointerClick
function Redizad.CustomPointerClick.Get(arg1) end

function Redizad.CustomPointerClick:ClearAllLister() end

---@class Redizad.Date
---@field year integer
---@field month integer
---@field day integer
Redizad.Date = {}

---@param arg1 integer
---@param arg2 integer
---@param arg3 integer
---@return Redizad.Date?
function Redizad.Date.New(arg1, arg2, arg3) end

---@class Redizad.DateControl
Redizad.DateControl = {}

---@return string
function Redizad.DateControl.GetDateInfo() end

---@class Redizad.DatePicker
Redizad.DatePicker = {}

---@param arg1 any
function Redizad.DatePicker:Show(arg1) end

---@param arg1 Redizad.Date
function Redizad.DatePicker:SetDate(arg1) end

---@class Redizad.DevelopEnterpoint
---@field UserEmail string
---@field UserPSW string
Redizad.DevelopEnterpoint = {}

---@class Redizad.GoldNumTool
Redizad.GoldNumTool = {}

---@param arg1 number
---@return string
function Redizad.GoldNumTool.NumUnit(arg1) end

---@class Redizad.HollowOutMask
---@field onClick fun()
Redizad.HollowOutMask = {}

---@param arg1 any
---@param arg2 Vector2?
function Redizad.HollowOutMask:SetTarget(arg1, arg2) end

---@class Redizad.HotfixStatusType
---@field DllNull number
---@field DllLoading number
---@field DllLoaded number
---@field GameInited number
---@field Logined number
---@field UserReady number
Redizad.HotfixStatusType = {}

---@class Redizad.ImageDrager
---@field cellId integer
---@field disableDrag boolean
---@field isForceOutParentPanel boolean
---@field OnBeginDragCall fun(arg1: Redizad.ImageDrager)
---@field OnEndDragCall fun(arg1: Redizad.ImageDrager)
---@field OnPointerEnterCall fun(arg1: Redizad.ImageDrager)
---@field OnPointerExitCall fun(arg1: Redizad.ImageDrager)
---@field OnRecoveryCall fun(arg1: Redizad.ImageDrager)
---@field OnExchangeCellCall fun(arg1: Redizad.ImageDrager, arg2: Redizad.ImageDrager?)
Redizad.ImageDrager = {}

---@class Redizad.LongClickButton
---@field onLongClick Redizad.ButtonEvent
---@field onShortClick Redizad.ButtonEvent
Redizad.LongClickButton = {}

---@class Redizad.LongClickCTButton
---@field interactableColor boolean
---@field onLongClick Redizad.ButtonEvent
Redizad.LongClickCTButton = {}

---@class Redizad.LongClickSSButton
---@field interactableColor boolean
---@field onLongClick Redizad.ButtonEvent
Redizad.LongClickSSButton = {}

---@class Redizad.LoopScrollRect
---@field requestTopPanel Redizad.RequestPanel
---@field requestBottomPanel Redizad.RequestPanel
---@field controlPanels Component[]
Redizad.LoopScrollRect = {}

function Redizad.LoopScrollRect:UpdateControledContentSize() end

function Redizad.LoopScrollRect:UpdateAutoContentSize() end

function Redizad.LoopScrollRect:ClearTopStatus() end

function Redizad.LoopScrollRect:ClearBottomStatus() end

---@class Redizad.NetWork
---@field ActionStepAnalyzer Redizad.NetWork.ActionStepAnalyzer
---@field HTTPHelper Redizad.NetWork.HTTPHelper
---@field HttpCertificateHandler Redizad.NetWork.HttpCertificateHandler
---@field HttpRequest Redizad.NetWork.HttpRequest
---@field WWWForm Redizad.NetWork.WWWForm
---@field WWWFormField Redizad.NetWork.WWWFormField
---@field WebRequestAnalyzer Redizad.NetWork.WebRequestAnalyzer
Redizad.NetWork = {}

---@class Redizad.NetWork.ActionStepAnalyzer
Redizad.NetWork.ActionStepAnalyzer = {}

---@param arg1 string
---@param arg2 number
function Redizad.NetWork.ActionStepAnalyzer.New(arg1, arg2) end

---@param arg1 string
---@param arg2 string
function Redizad.NetWork.ActionStepAnalyzer.Set(arg1, arg2) end

---@param arg1 string
---@param arg2 string
function Redizad.NetWork.ActionStepAnalyzer.Remove(arg1, arg2) end

---@class Redizad.NetWork.HTTPHelper
Redizad.NetWork.HTTPHelper = {}

---@param arg1 string
---@param arg2 string?
---@param arg3 string?
---@return string
function Redizad.NetWork.HTTPHelper.ToRequestErrorString(arg1, arg2, arg3) end

---@param arg1 integer
---@param arg2 string
---@param arg3 string
---@return string
function Redizad.NetWork.HTTPHelper.ToHTTPResponseErrorString(arg1, arg2, arg3) end

---@class Redizad.NetWork.HttpCertificateHandler
Redizad.NetWork.HttpCertificateHandler = {}

---@return Redizad.NetWork.HttpCertificateHandler
function Redizad.NetWork.HttpCertificateHandler.New() end

---@class Redizad.NetWork.HttpRequest
---@field api string
---@field isGet boolean
---@field signature string
---@field signatured string
Redizad.NetWork.HttpRequest = {}

---@return Redizad.NetWork.HttpRequest
function Redizad.NetWork.HttpRequest.New() end

---@param arg1 string
---@return string
function Redizad.NetWork.HttpRequest.Hash(arg1) end

---@param arg1 string
---@param arg2 any
function Redizad.NetWork.HttpRequest:AddParam(arg1, arg2) end

function Redizad.NetWork.HttpRequest:GenSignature() end

---@return string
function Redizad.NetWork.HttpRequest:GenGetParams() end

---@return Redizad.NetWork.WWWForm
function Redizad.NetWork.HttpRequest:GenWWWForm() end

---@class Redizad.NetWork.WWWForm
---@field fields Redizad.NetWork.WWWFormField[]
Redizad.NetWork.WWWForm = {}

---@class Redizad.NetWork.WWWFormField
---@field key string
---@field value any
Redizad.NetWork.WWWFormField = {}

---@class Redizad.NetWork.WebRequestAnalyzer
Redizad.NetWork.WebRequestAnalyzer = {}

---@param arg1 string
---@param arg2 number
---@param arg3 number
---@param arg4 fun(): string
function Redizad.NetWork.WebRequestAnalyzer.Add(arg1, arg2, arg3, arg4) end

---@param arg1 string
---@param arg2 string
function Redizad.NetWork.WebRequestAnalyzer.Remove(arg1, arg2) end

---@param arg1 string
---@param arg2 string
function Redizad.NetWork.WebRequestAnalyzer.AddInfo(arg1, arg2) end

---@class Redizad.ParticleMovement
---@field isPlaying boolean
---@field intervalTime number
---@field OnArrivePoint fun(arg1: integer, arg2: boolean)
Redizad.ParticleMovement = {}

---@param arg1 SceneObject
---@param arg2 boolean
function Redizad.ParticleMovement:Play(arg1, arg2) end

---@class Redizad.PointerButton
---@field onPointerDown Redizad.ButtonEvent
---@field onPointerUp Redizad.ButtonEvent
Redizad.PointerButton = {}

---@class Redizad.PointerEventData
---@field position Vector2
---@field delta Vector2
---@field pressPosition Vector2
---@field pointerId integer
---@field clickCount integer
---@field dragging boolean
Redizad.PointerEventData = {}

---@class Redizad.QuitBoxUI
Redizad.QuitBoxUI = {}

function Redizad.QuitBoxUI:ShowPanel() end

function Redizad.QuitBoxUI:ClosePanel() end

---@return boolean
function Redizad.QuitBoxUI:IsShown() end

---@class Redizad.RediZadBaseEvent
---@field type string
---@field datas any
---@field adDataStr string
Redizad.RediZadBaseEvent = {}

---@param arg1 string
---@param arg2 any?
---@return Redizad.RediZadBaseEvent
function Redizad.RediZadBaseEvent.New(arg1, arg2) end

---@class Redizad.RediZadEventDispatcher
Redizad.RediZadEventDispatcher = {}

---@return Redizad.RediZadEventDispatcher
function Redizad.RediZadEventDispatcher.Instance() end

---@param arg1 string
---@param arg2 any
function Redizad.RediZadEventDispatcher:AddEventListener(arg1, arg2) end

---@param arg1 string
---@param arg2 any
function Redizad.RediZadEventDispatcher:RemoveEventListener(arg1, arg2) end

---@param arg1 Redizad.RediZadBaseEvent
---@return boolean
function Redizad.RediZadEventDispatcher:DispatchEvent(arg1) end

---@param arg1 Redizad.RediZadBaseEvent
---@return boolean
function Redizad.RediZadEventDispatcher:DispatchEventImmediately(arg1) end

function Redizad.RediZadEventDispatcher:clearEvent() end

---@class Redizad.RequestPanel
---@field requestDelegate fun(arg1: integer)
---@field requestOffsetStatus integer
Redizad.RequestPanel = {}

---@class Redizad.SDKInstance
---@field CurrentRegionName string
---@field UserNotificationStatus integer
Redizad.SDKInstance = {}

---@param arg1 integer
function Redizad.SDKInstance:SetHotfixStatus(arg1) end

---@param arg1 string
---@param arg2 fun(arg1: string, arg2: string)
function Redizad.SDKInstance:RequestUserPermission(arg1, arg2) end

---@param arg1 string[]
---@param arg2 fun(arg1: string, arg2: string)
function Redizad.SDKInstance:RequestUserPermissions(arg1, arg2) end

---@param arg1 string
---@return boolean
function Redizad.SDKInstance:HasUserAuthorizedPermission(arg1) end

---@return integer
function Redizad.SDKInstance:GetAndroidLocationPermissionStatus() end

---@param arg1 string
function Redizad.SDKInstance:OpenAppSettings(arg1) end

---@param arg1 integer
function Redizad.SDKInstance:DoVibrate(arg1) end

---@param arg1 string
function Redizad.SDKInstance:TestCall(arg1) end

---@param arg1 string
---@return boolean
function Redizad.SDKInstance:IsAppExist(arg1) end

---@return integer
function Redizad.SDKInstance.GetAppBuildCode() end

---@return string
function Redizad.SDKInstance.GetDeviceADID() end

---@return integer
function Redizad.SDKInstance.GetGooglePlayServiceAvailable() end

function Redizad.SDKInstance.ShowUserNotificationAlert() end

function Redizad.SDKInstance.OpenAlbum() end

---@param arg1 integer
function Redizad.SDKInstance.StartGetLastLocation(arg1) end

---@return string
function Redizad.SDKInstance.AutoGetLastLocation() end

---@return integer
function Redizad.SDKInstance.GetGPSState() end

---@param arg1 number
---@param arg2 number
---@return string
function Redizad.SDKInstance.GetGPSInfo(arg1, arg2) end

---@return string
function Redizad.SDKInstance.GetTelephonySimOperatorName() end

---@param arg1 string
---@param arg2 string
---@param arg3 string
function Redizad.SDKInstance.InitAIHelp(arg1, arg2, arg3) end

---@param arg1 integer
---@param arg2 string
function Redizad.SDKInstance.ShowConversationAIHelp(arg1, arg2) end

---@param arg1 string
---@param arg2 string
---@param arg3 string
---@param arg4 string
---@param arg5 boolean
function Redizad.SDKInstance.UpdateUserInfoAIHelp(arg1, arg2, arg3, arg4, arg5) end

function Redizad.SDKInstance.ResetUserInfoAIHelp() end

---@param arg1 string
function Redizad.SDKInstance.LaunchKYCSdk(arg1) end

---@param arg1 string
---@param arg2 string
function Redizad.SDKInstance.LaunchPayment(arg1, arg2) end

function Redizad.SDKInstance.InitForterSdk() end

---@param arg1 integer
function Redizad.SDKInstance.ForterTrackAction(arg1) end

---@return string
function Redizad.SDKInstance.GetForterDeviceUID() end

---@param arg1 string
function Redizad.SDKInstance.UpdateRiskifiedSessionToken(arg1) end

---@param arg1 string
function Redizad.SDKInstance.LogRiskifiedRequest(arg1) end

---@return string
function Redizad.SDKInstance.GetRiskifiedDeviceID() end

---@param arg1 boolean
function Redizad.SDKInstance.SetGameReadyGooglePay(arg1) end

---@return string
function Redizad.SDKInstance.QuerySkuDetailsGooglePay() end

function Redizad.SDKInstance.QueryPurchasesGooglePay() end

---@param arg1 string
---@return integer
function Redizad.SDKInstance.LaunchBillingFlowGooglePay(arg1) end

function Redizad.SDKInstance.LaunchReviewFlowGooglePay() end

---@param arg1 integer
---@param arg2 string
function Redizad.SDKInstance.ShowAd(arg1, arg2) end

function Redizad.SDKInstance.ShowMaxAdCreativeDebugger() end

function Redizad.SDKInstance.ShowMaxAdMediationDebugger() end

---@param arg1 string
function Redizad.SDKInstance.SetOneSExternalUserId(arg1) end

---@return string
function Redizad.SDKInstance.GetOneSPushUserId() end

function Redizad.SDKInstance.SendOneSPushToSelf() end

---@param arg1 string
---@param arg2 string
function Redizad.SDKInstance.SendOneSTag(arg1, arg2) end

---@param arg1 string?
function Redizad.SDKInstance.SendOneSTags(arg1) end

function Redizad.SDKInstance.OneSignalPromptForPush() end

---@return string
function Redizad.SDKInstance.GetAppsFlyerId() end

---@param arg1 string
function Redizad.SDKInstance.SetAppsFlyerUserId(arg1) end

---@param arg1 string
---@param arg2 string?
function Redizad.SDKInstance.SendAFEvent(arg1, arg2) end

---@param arg1 string
---@param arg2 string?
function Redizad.SDKInstance.LogFBEvent(arg1, arg2) end

---@param arg1 number
---@param arg2 string
---@param arg3 string?
function Redizad.SDKInstance.LogFBPurchaseEvent(arg1, arg2, arg3) end

---@param arg1 string
function Redizad.SDKInstance.SetBuglyUserId(arg1) end

---@param arg1 integer
function Redizad.SDKInstance.SetTAUserId(arg1) end

---@param arg1 integer
function Redizad.SDKInstance.SetTACalibrateTime(arg1) end

---@param arg1 string
---@param arg2 string?
function Redizad.SDKInstance.SendTAEvent(arg1, arg2) end

---@param arg1 string?
function Redizad.SDKInstance.SendTAUserSet(arg1) end

---@param arg1 string?
function Redizad.SDKInstance.SendTAUserSetOnce(arg1) end

---@param arg1 string
function Redizad.SDKInstance.ShowAdSucc(arg1) end

---@param arg1 boolean
function Redizad.SDKInstance.SetStatusBarHidden(arg1) end

---@class Redizad.SDKKeyValues
---@field paymentCenterDomain string?
---@field paymentCenterAppKey string?
---@field paymentCenterClientAS string?
Redizad.SDKKeyValues = {}

---@class Redizad.SceneAssets
Redizad.SceneAssets = {}

---@param arg1 string
---@param arg2 string
---@return SceneObject?
function Redizad.SceneAssets.Instantiate(arg1, arg2) end

---@class Redizad.ScratchCardController
---@field ScratchCardProgress number
---@field ScratchCardInputEnabled boolean
---@field scratchAnimatorAction fun(arg1: string)
---@field eraseProgressAction fun(arg1: number)
---@field OnScratching fun(arg1: Vector2)
Redizad.ScratchCardController = {}

function Redizad.ScratchCardController:FillScratchCard() end

function Redizad.ScratchCardController:ClearScratchCard() end

function Redizad.ScratchCardController:OnPlay() end

function Redizad.ScratchCardController:OnPause() end

function Redizad.ScratchCardController:OnStop() end

---@param arg1 integer
function Redizad.ScratchCardController:SetScratchImage(arg1) end

function Redizad.ScratchCardController:ClearInputPositions() end

---@class Redizad.Sprite
---@field name string
---@field width number
---@field height number
Redizad.Sprite = {}

---@param arg1 string
---@param arg2 string
---@return Redizad.Sprite?
function Redizad.Sprite.Find(arg1, arg2) end

---@param arg1 string
---@return Redizad.Sprite?
function Redizad.Sprite.FindImage(arg1) end

---@class Redizad.SpriteAnimPlayer
---@field speed number
---@field playOnAwake boolean
---@field animator Component?
---@field spriteRenderer Component?
---@field playStarted fun(arg1: Component?)
---@field playCompleted fun(arg1: Component?)
Redizad.SpriteAnimPlayer = {}

---@param arg1 boolean
function Redizad.SpriteAnimPlayer:Play(arg1) end

function Redizad.SpriteAnimPlayer:Pause() end

function Redizad.SpriteAnimPlayer:Stop() end

---@class Redizad.SpriteSwapButton
---@field interactableColor boolean
Redizad.SpriteSwapButton = {}

---@class Redizad.UISkeletonController
Redizad.UISkeletonController = {}

function Redizad.UISkeletonController:DoFadeOut() end

function Redizad.UISkeletonController:DoFadeIn() end

function Redizad.UISkeletonController:StartPlay() end

---@class Redizad.Utils
---@field VersionBitLength integer
---@field DefVersionString integer
---@field DistinctIdTable string
Redizad.Utils = {}

---@return string
function Redizad.Utils.GetDeviceUID() end

---@param arg1 string
---@return integer?
function Redizad.Utils.StringVersionToIntVersion(arg1) end

---@param arg1 integer
---@return string
function Redizad.Utils.CreateRandomIds(arg1) end

---@param arg1 integer
---@param arg2 integer
---@return integer[]
function Redizad.Utils.GetRandomListIdxs(arg1, arg2) end

---@param arg1 SceneObject
---@param arg2 string
---@return string
function Redizad.Utils.GetRoute(arg1, arg2) end

---@param arg1 string
---@return string
function Redizad.Utils.GetFileStreamingAssetsPath(arg1) end

---@param arg1 string
---@return integer
function Redizad.Utils.GetFileSize(arg1) end

---@param arg1 string
---@return string
function Redizad.Utils.GetFileHashString(arg1) end

---@param arg1 string
---@return integer[]
function Redizad.Utils.Base64StringToInt32s(arg1) end

---@param arg1 string
function Redizad.Utils.PrintBase64StringToInt32s(arg1) end

---@param arg1 boolean
function Redizad.Utils.SetDebugLogEnabled(arg1) end

---@param arg1 integer
function Redizad.Utils.SetBackgroundLoadingPriority(arg1) end

---@class Redizad.VersionMsgBox
---@field IsVisible boolean
---@field text string
Redizad.VersionMsgBox = {}

---@param arg1 string
---@param arg2 fun(arg1: any)
---@param arg3 fun(arg1: any)
---@param arg4 any?
function Redizad.VersionMsgBox:Show(arg1, arg2, arg3, arg4) end

---@param arg1 string
---@param arg2 fun(arg1: any)
---@param arg3 any?
function Redizad.VersionMsgBox:ShowOK(arg1, arg2, arg3) end

function Redizad.VersionMsgBox:ShowPanel() end

function Redizad.VersionMsgBox:ClosePanel() end

---@class Redizad.VersionUpdater
---@field quitMsgBox Redizad.QuitBoxUI?
---@field VersionMsgBoxInst Redizad.VersionMsgBox?
---@field SupportEmail string
---@field UserId integer
---@field UID string
Redizad.VersionUpdater = {}

function Redizad.VersionUpdater.SendServiceEmail() end

function Redizad.VersionUpdater.ShowQuitBoxUI() end

---@class Redizad.iOSPaypalController
Redizad.iOSPaypalController = {}

---@param arg1 integer
function Redizad.iOSPaypalController.UpdateElements(arg1) end

---@class SceneObject
---@field isAlive boolean
---@field name string
---@field activeSelf boolean
SceneObject = {}

---@param arg1 string
---@return SceneObject?
function SceneObject.Find(arg1) end

---@param arg1 string
---@return SceneObject
function SceneObject.Create(arg1) end

---@param arg1 boolean
function SceneObject:SetActive(arg1) end

---@param arg1 string
---@return SceneObject?
function SceneObject:FindChild(arg1) end

function SceneObject:Destroy() end

---@param arg1 any
---@return any
function SceneObject:AddComponent(arg1) end

---@param arg1 any
---@return any
function SceneObject:GetComponent(arg1) end

---@class UI
---@field Button UI.Button
---@field Mesh UI.Mesh
---@field Text UI.Text
UI = {}

---@class UI.Button
---@field onClick fun()
UI.Button = {}

---@class UI.Mesh
---@field currentVertCount integer
---@field currentIndexCount integer
UI.Mesh = {}

function UI.Mesh:Clear() end

---@param arg1 Vector2
---@param arg2 Color
---@param arg3 Vector2
---@return integer
function UI.Mesh:AddVert(arg1, arg2, arg3) end

---@param arg1 integer
---@param arg2 integer
---@param arg3 integer
function UI.Mesh:AddTriangle(arg1, arg2, arg3) end

---@class UI.Text
---@field text string
UI.Text = {}

---@class Vector2
---@overload fun(...): Vector2
---@field x number
---@field y number
---@field magnitude number
---@field sqrMagnitude number
---@field normalized Vector2
---@field zero Vector2
---@field one Vector2
---@field up Vector2
---@field down Vector2
---@field left Vector2
---@field right Vector2
Vector2 = {}

---@param ... any
function Vector2.new(...) end

---@param ... any
function Vector2.Dot(...) end

---@param ... any
function Vector2.Distance(...) end

---@param ... any
function Vector2.Magnitude(...) end

---@param ... any
function Vector2.Normalize(...) end

---@param ... any
function Vector2.Lerp(...) end

---@class Vector3
---@overload fun(...): Vector3
---@field x number
---@field y number
---@field z number
---@field magnitude number
---@field sqrMagnitude number
---@field normalized Vector3
---@field zero Vector3
---@field one Vector3
---@field up Vector3
---@field down Vector3
---@field left Vector3
---@field right Vector3
---@field forward Vector3
---@field back Vector3
Vector3 = {}

---@param ... any
function Vector3.new(...) end

---@param ... any
function Vector3.Dot(...) end

---@param ... any
function Vector3.Cross(...) end

---@param ... any
function Vector3.Distance(...) end

---@param ... any
function Vector3.Magnitude(...) end

---@param ... any
function Vector3.Normalize(...) end

---@param ... any
function Vector3.Lerp(...) end

---@class Wait
Wait = {}

function Wait.EndOfFrame() end

function Wait.NextFrame() end

---@param s any
function Wait.RealSeconds(s) end

---@param r any
function Wait.Request(r) end

---@param s any
function Wait.Seconds(s) end

---@param f any
function Wait.Until(f) end
