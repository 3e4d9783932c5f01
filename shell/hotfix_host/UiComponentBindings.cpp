// The UI components as the module sees them, one registration table per component type; a
// component found with GetComponent("<type name>") arrives as that table's handle:
//   Redizad.ScratchCardController   FillScratchCard(), ClearScratchCard(), OnPlay(), OnPause(), OnStop(),
//                                   ClearInputPositions(), SetScratchImage(id), ScratchCardProgress (read),
//                                   ScratchCardInputEnabled, scratchAnimatorAction, eraseProgressAction
//                                   (function(progress)), OnScratching (function(Vector2 screen position))
//   Redizad.LoopScrollRect          UpdateControledContentSize(), UpdateAutoContentSize(), ClearTopStatus(),
//                                   ClearBottomStatus(), requestTopPanel, requestBottomPanel (read),
//                                   controlPanels (a list of "UI.Rect" components)
//   Redizad.RequestPanel            a wait panel: requestDelegate (function(status)), requestOffsetStatus (read)
//   LoopDatePikcer.DatePikcerMain   SetDate(y, m, d), GetDateMMDDYYYY()
//   Redizad.DateControl             GetDateInfo() (static: the wheels' date, "2024-3-7")
//   Redizad.Date                    a calendar day: New(y, m, d) (nil for a day that does not exist), year,
//                                   month, day
//   Redizad.Calendar                SetDate(date), SetDateFromYYYYMMDD(text), ReturnDate(day), BackMonth(),
//                                   ForwardMonth(), BackYears(), ForwardYear(), selectedYear, selectedMonth
//   Redizad.DatePicker              Show(target) (a UI.Rect) or Show(Vector2), SetDate(date)
//   Redizad.Sprite                  a picture: Find(atlas, name), FindImage(name) (nil when unknown), name,
//                                   width, height
//   Redizad.AvatarImageDrager       SetSprite(sprite) -> accepted, ResetSprite() and the listeners
//                                   OnBeginDragCall, OnDragingCall, OnEndDragCall (function(cropper))
//   UI.Mesh                         the mesh builder a module PopulateMesh receives (MaskableGraphicAdapter.h)
//   Redizad.ImageDrager             cellId, disableDrag, isForceOutParentPanel and the listeners
//                                   OnBeginDragCall, OnEndDragCall, OnPointerEnterCall, OnPointerExitCall,
//                                   OnRecoveryCall (function(cell)), OnExchangeCellCall (function(cell, target))
// Listener fields are write-only for the module (reading one gives nil). A handle whose component is
// gone raises an error in the calling module code.
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/ui/UiRect.h"
#include "shell/hotfix_host/GeneratedBindings.h"
#include "shell/hotfix_host/LiveComponentHandle.h"
#include "shell/hotfix_host/MaskableGraphicAdapter.h"
#include "shell/hotfix_host/ModuleHandles.h"
#include "platform/ui/Graphic.h"
#include "shell/ui/calendar/Calendar.h"
#include "shell/ui/calendar/DatePicker.h"
#include "shell/ui/cropper/AvatarImageDrager.h"
#include "shell/ui/cropper/ImageDrager.h"
#include "shell/ui/datepicker/DateCalc.h"
#include "shell/ui/datepicker/DateControl.h"
#include "shell/ui/datepicker/DatePikcerMain.h"
#include "shell/ui/lists/LoopScrollRect.h"
#include "shell/ui/scratchcard/ScratchCardController.h"

namespace Redizad {
namespace {

using interp::Value;
using interp::Vector2;

using ScratchHandle = LiveHandle<ScratchCardController>;
using ListHandle = LiveHandle<LoopScrollRect>;
using PickerHandle = LiveHandle<LoopDatePikcer::DatePikcerMain>;
using CellHandle = LiveHandle<ImageDrager>;
using CalendarHandle = LiveHandle<Calendar>;
using DatePickerHandle = LiveHandle<DatePicker>;
using CropperHandle = LiveHandle<AvatarImageDrager>;

struct DateControlTable {};

// A picture as the module holds it: a copy of the sprite (its texture is shared).
struct SpriteValue {
    platform::Sprite sprite;
};

// A request panel belongs to its list and is not a component of its own, so the handle keeps the
// list plus a flag for the end it means. The panel is looked up again on every use, which lets the
// liveness check on the list cover the panel as well.
struct PanelHandle {
    platform::Handle<LoopScrollRect> list;
    bool top = true;
    // The liveness check has to come before the list is dereferenced. The cast gives both arms of
    // the conditional the type RequestPanel, so the result is a reference to the list's own panel
    // and not a temporary; assigning requestDelegate through it therefore reaches the list.
    RequestPanel& Live() const {
        if (list.IsGone()) throw std::runtime_error("LoopScrollRect is destroyed");
        return top ? static_cast<RequestPanel&>(list->requestTopPanel) : list->requestBottomPanel;
    }
};

// A failed registration is logged and turned into false instead of thrown, so the caller can go on
// to register the remaining types. The error is read only after status() has tested false.
template <class Binder>
bool Check(const Binder& b, const char* type) {
    if (b.status()) return true;
    platform::Log::Error(std::string("UiComponentBindings: ") + type + ": " + b.status().error().message);
    return false;
}

bool BindScratchCard(interp::Domain& d) {
    auto b = d.BindType<ScratchHandle>(ScratchCardController::kTypeName)
                 .Method("FillScratchCard", [](ScratchHandle& h) { h.Live().FillScratchCard(); })
                 .Method("ClearScratchCard", [](ScratchHandle& h) { h.Live().ClearScratchCard(); })
                 .Method("OnPlay", [](ScratchHandle& h) { h.Live().OnPlay(); })
                 .Method("OnPause", [](ScratchHandle& h) { h.Live().OnPause(); })
                 .Method("OnStop", [](ScratchHandle& h) { h.Live().OnStop(); })
                 .Method("SetScratchImage", [](ScratchHandle& h, int id) { h.Live().SetScratchImage(id); })
                 .Method("ClearInputPositions", [](ScratchHandle& h) { h.Live().ClearInputPositions(); })
                 .Property("ScratchCardProgress", [](const ScratchHandle& h) { return h.Live().ScratchCardProgress(); })
                 .Property("ScratchCardInputEnabled", [](const ScratchHandle& h) { return h.Live().ScratchCardInputEnabled(); },
                           [](ScratchHandle& h, bool on) { h.Live().SetScratchCardInputEnabled(on); })
                 .Property("scratchAnimatorAction", [](const ScratchHandle& h) { return h.Live().scratchAnimatorAction; },
                           [](ScratchHandle& h, std::function<void(const std::string&)> f) {
                               h.Live().scratchAnimatorAction = std::move(f);
                           })
                 .Property("eraseProgressAction", [](const ScratchHandle& h) { return h.Live().eraseProgressAction; },
                           [](ScratchHandle& h, std::function<void(float)> f) { h.Live().eraseProgressAction = std::move(f); })
                 .Property("OnScratching",
                           [](const ScratchHandle& h) {
                               std::function<void(Vector2)> out;
                               if (auto f = h.Live().OnScratching) out = [f](Vector2 v) { f({v.x, v.y}); };
                               return out;
                           },
                           [](ScratchHandle& h, std::function<void(Vector2)> f) {
                               std::function<void(platform::Vec2)> call;
                               if (f) call = [f = std::move(f)](platform::Vec2 p) { f(Vector2{p.x, p.y}); };
                               h.Live().OnScratching = std::move(call);
                           });
    return Check(b, ScratchCardController::kTypeName);
}

bool BindList(interp::Domain& d) {
    // The panel needs a table of its own because requestTopPanel and requestBottomPanel below hand
    // out PanelHandle values. requestOffsetStatus has a getter only, so the module can watch it
    // but not set it.
    auto panel = d.BindType<PanelHandle>("Redizad.RequestPanel")
                     .Property("requestDelegate", [](const PanelHandle& h) { return h.Live().requestDelegate; },
                               [](PanelHandle& h, RequestHttpDelegate f) { h.Live().requestDelegate = std::move(f); })
                     .Property("requestOffsetStatus", [](const PanelHandle& h) { return h.Live().requestOffsetStatus; });
    auto list =
        d.BindType<ListHandle>(LoopScrollRect::kTypeName)
            .Method("UpdateControledContentSize", [](ListHandle& h) { h.Live().UpdateControledContentSize(); })
            .Method("UpdateAutoContentSize", [](ListHandle& h) { h.Live().UpdateAutoContentSize(); })
            .Method("ClearTopStatus", [](ListHandle& h) { h.Live().ClearTopStatus(); })
            .Method("ClearBottomStatus", [](ListHandle& h) { h.Live().ClearBottomStatus(); })
            .Property("requestTopPanel", [](const ListHandle& h) { return PanelHandle{&h.Live(), true}; })
            .Property("requestBottomPanel", [](const ListHandle& h) { return PanelHandle{&h.Live(), false}; })
            .Property("controlPanels",
                      [](const ListHandle& h) {
                          // A new list is built on every read. If the module changes the list it
                          // received, the component sees nothing until the list is assigned back
                          // to controlPanels.
                          std::vector<ComponentHandle> out;
                          for (const auto& r : h.Live().controlPanels) out.push_back({r.Get()});
                          return out;
                      },
                      [](ListHandle& h, std::vector<ComponentHandle> items) {
                          // The new list is completed before the component is touched. With three
                          // items of which the second is not a rect, the loop throws at the second
                          // one and the old controlPanels stay as they were.
                          std::vector<platform::Handle<platform::ui::UiRect>> rects;
                          for (const auto& item : items) {
                              // dynamic_cast turns a null pointer into null, so a component that
                              // is gone and a component of another type both end in the same error
                              // below.
                              auto* rect = dynamic_cast<platform::ui::UiRect*>(item.Live());
                              if (!rect) throw std::runtime_error("controlPanels: every item must be a live UI.Rect");
                              rects.emplace_back(rect);
                          }
                          // The list component itself is resolved only here, after all items have
                          // passed. An empty list from the module is valid and clears
                          // controlPanels.
                          h.Live().controlPanels = std::move(rects);
                      });
    // Both tables have been registered by this point; && only decides what is logged, so when the
    // panel's check fails the list's status is not examined.
    return Check(panel, "Redizad.RequestPanel") && Check(list, LoopScrollRect::kTypeName);
}

bool BindDatePicker(interp::Domain& d) {
    auto b = d.BindType<PickerHandle>(LoopDatePikcer::DatePikcerMain::kTypeName)
                 .Method("SetDate", [](PickerHandle& h, int y, int m, int day) { h.Live().SetDate(y, m, day); })
                 .Method("GetDateMMDDYYYY", [](PickerHandle& h) { return h.Live().GetDateMMDDYYYY(); });
    auto wheels = d.BindType<DateControlTable>(DateControl::kTypeName).Function("GetDateInfo", [] {
        return DateControl::GetDateInfo();
    });
    return Check(b, LoopDatePikcer::DatePikcerMain::kTypeName) && Check(wheels, DateControl::kTypeName);
}

bool BindCalendar(interp::Domain& d) {
    auto date = d.BindType<Date>("Redizad.Date")
                    .Function("New",
                              [](int y, int m, int day) -> std::optional<Date> {
                                  // Only days that exist: the calendar's arithmetic assumes them.
                                  if (y < 1 || y > 9999 || m < 1 || m > 12 || day < 1 || day > DaysInMonth(y, m))
                                      return std::nullopt;
                                  return Date{y, m, day};
                              })
                    .Property("year", [](const Date& v) { return v.year; })
                    .Property("month", [](const Date& v) { return v.month; })
                    .Property("day", [](const Date& v) { return v.day; });
    auto calendar =
        d.BindType<CalendarHandle>(Calendar::kTypeName)
            .Method("SetDate", [](CalendarHandle& h, Date v) { h.Live().SetDate(v); })
            .Method("SetDateFromYYYYMMDD", [](CalendarHandle& h, std::string text) { return h.Live().SetDateFromYYYYMMDD(text); })
            .Method("ReturnDate", [](CalendarHandle& h, int day) { return h.Live().ReturnDate(day); })
            .Method("BackMonth", [](CalendarHandle& h) { h.Live().BackMonth(); })
            .Method("ForwardMonth", [](CalendarHandle& h) { h.Live().ForwardMonth(); })
            .Method("BackYears", [](CalendarHandle& h) { h.Live().BackYears(); })
            .Method("ForwardYear", [](CalendarHandle& h) { h.Live().ForwardYear(); })
            .Property("selectedYear", [](const CalendarHandle& h) { return h.Live().selectedYear; })
            .Property("selectedMonth", [](const CalendarHandle& h) { return h.Live().selectedMonth; });
    auto picker = d.BindType<DatePickerHandle>(DatePicker::kTypeName)
                      .Method("Show",
                              [](DatePickerHandle& h, Value target) {
                                  DatePicker& p = h.Live();
                                  if (auto pos = target.AsVector2()) return p.Show(platform::Vec2{pos->x, pos->y});
                                  const auto c = target.AsNative<ComponentHandle>();
                                  auto* rect = c ? dynamic_cast<platform::ui::UiRect*>(c->Live()) : nullptr;
                                  if (!rect) throw std::runtime_error("DatePicker.Show: target must be a live UI.Rect or a Vector2");
                                  p.Show(rect);
                              })
                      .Method("SetDate", [](DatePickerHandle& h, Date v) { h.Live().SetDate(v); });
    return Check(date, "Redizad.Date") && Check(calendar, Calendar::kTypeName) && Check(picker, DatePicker::kTypeName);
}

auto CropperListener(std::function<void(AvatarImageDrager*)> AvatarImageDrager::*member) {
    return [member](CropperHandle& h, std::function<void(CropperHandle)> f) {
        std::function<void(AvatarImageDrager*)> call;
        if (f) call = [f = std::move(f)](AvatarImageDrager* c) { f(CropperHandle{c}); };
        h.Live().*member = std::move(call);
    };
}

bool BindCropper(interp::Domain& d) {
    auto size = [](const SpriteValue& v, bool width) {
        return static_cast<double>(width ? v.sprite.rect.width : v.sprite.rect.height);
    };
    auto sprite = d.BindType<SpriteValue>("Redizad.Sprite")
                      .Function("Find",
                                [](std::string atlas, std::string name) -> std::optional<SpriteValue> {
                                    auto s = platform::ui::SpriteLibrary::FindSprite(atlas, name);
                                    if (!s) return std::nullopt;
                                    return SpriteValue{*s};
                                })
                      .Function("FindImage",
                                [](std::string name) -> std::optional<SpriteValue> {
                                    auto s = platform::ui::SpriteLibrary::FindImage(name);
                                    if (!s) return std::nullopt;
                                    return SpriteValue{*s};
                                })
                      .Property("name", [](const SpriteValue& v) { return v.sprite.name; })
                      .Property("width", [size](const SpriteValue& v) { return size(v, true); })
                      .Property("height", [size](const SpriteValue& v) { return size(v, false); });
    // Listeners are write-only: reading one gives nil.
    auto none = [](const CropperHandle&) { return std::function<void(CropperHandle)>{}; };
    using A = AvatarImageDrager;
    auto cropper = d.BindType<CropperHandle>(A::kTypeName)
                       .Method("SetSprite", [](CropperHandle& h, SpriteValue v) { return h.Live().SetSprite(v.sprite); })
                       .Method("ResetSprite", [](CropperHandle& h) { h.Live().ResetSprite(); })
                       .Property("OnBeginDragCall", none, CropperListener(&A::OnBeginDragCall))
                       .Property("OnDragingCall", none, CropperListener(&A::OnDragingCall))
                       .Property("OnEndDragCall", none, CropperListener(&A::OnEndDragCall));
    return Check(sprite, "Redizad.Sprite") && Check(cropper, A::kTypeName);
}

// The setter of a cell listener: the native callback hands the cell over as its handle.
auto CellListener(ImageDrager::_OnSelfCall ImageDrager::*member) {
    // The member pointer is captured by value, so this one function yields the setters of five
    // different listener fields. Each returned setter writes only the field it was made for.
    return [member](CellHandle& h, std::function<void(CellHandle)> f) {
        ImageDrager::_OnSelfCall call;
        // An empty module function must leave call empty. Wrapping it would give a callback that
        // looks set and throws std::bad_function_call when the drag code fires it. Assigning an
        // empty function thus clears the listener.
        if (f) call = [f = std::move(f)](ImageDrager* cell) { f(CellHandle{cell}); };
        h.Live().*member = std::move(call);
    };
}

using ExchangeListener = std::function<void(CellHandle, std::optional<CellHandle>)>;

// This does the same job as CellListener, but the callback has a second cell, so it needs a
// signature and a setter of its own.
void SetExchangeListener(CellHandle& h, ExchangeListener f) {
    ImageDrager::_OnSelfTargetCall call;
    if (f) {
        call = [f = std::move(f)](ImageDrager* cell, ImageDrager* target) {
            // The target can be null, so it is tested before a handle is made from it. The module
            // then receives an empty optional instead of a handle that refers to no cell.
            f(CellHandle{cell}, target ? std::optional<CellHandle>(CellHandle{target}) : std::nullopt);
        };
    }
    h.Live().OnExchangeCellCall = std::move(call);
}

bool BindImageDrager(interp::Domain& d) {
    // Listeners are write-only: reading one gives nil.
    auto none = [](const CellHandle&) { return std::function<void(CellHandle)>{}; };
    // The three plain fields are read and written directly on the live cell.
    auto b = d.BindType<CellHandle>(ImageDrager::kTypeName)
                 .Property("cellId", [](const CellHandle& h) { return h.Live().cellId; },
                           [](CellHandle& h, int v) { h.Live().cellId = v; })
                 .Property("disableDrag", [](const CellHandle& h) { return h.Live().disableDrag; },
                           [](CellHandle& h, bool v) { h.Live().disableDrag = v; })
                 .Property("isForceOutParentPanel", [](const CellHandle& h) { return h.Live().isForceOutParentPanel; },
                           [](CellHandle& h, bool v) { h.Live().isForceOutParentPanel = v; })
                 .Property("OnBeginDragCall", none, CellListener(&ImageDrager::OnBeginDragCall))
                 .Property("OnEndDragCall", none, CellListener(&ImageDrager::OnEndDragCall))
                 .Property("OnPointerEnterCall", none, CellListener(&ImageDrager::OnPointerEnterCall))
                 .Property("OnPointerExitCall", none, CellListener(&ImageDrager::OnPointerExitCall))
                 .Property("OnRecoveryCall", none, CellListener(&ImageDrager::OnRecoveryCall))
                 .Property("OnExchangeCellCall", [](const CellHandle&) { return ExchangeListener{}; }, SetExchangeListener);
    return Check(b, ImageDrager::kTypeName);
}

}  // namespace

bool BindUiComponents(ModuleRuntime& runtime) {
    WrapComponentType<ScratchCardController>(runtime);
    WrapComponentType<LoopScrollRect>(runtime);
    WrapComponentType<LoopDatePikcer::DatePikcerMain>(runtime);
    WrapComponentType<ImageDrager>(runtime);
    WrapComponentType<Calendar>(runtime);
    WrapComponentType<DatePicker>(runtime);
    WrapComponentType<AvatarImageDrager>(runtime);
    auto& d = runtime.Domain();
    bool ok = BindScratchCard(d);
    ok = BindList(d) && ok;
    ok = BindDatePicker(d) && ok;
    ok = BindCalendar(d) && ok;
    ok = BindCropper(d) && ok;
    ok = MaskableGraphicAdapter::BindMesh(d) && ok;
    ok = BindImageDrager(d) && ok;
    return ok;
}

}  // namespace Redizad
