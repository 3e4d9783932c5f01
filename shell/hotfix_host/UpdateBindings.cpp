// The update layer's types as the module sees them:
//   Redizad.NetWork.HttpRequest   New() -> request: AddParam(key, text|integer|number|boolean),
//                                 GenSignature, GenGetParams, GenWWWForm, api, isGet, signature, signatured;
//                                 Hash(text)
//   Redizad.NetWork.WWWForm       a form for a POST: fields (an array of Redizad.NetWork.WWWFormField: key,
//                                 value, an integer or a text)
//   Redizad.NetWork.HTTPHelper    ToRequestErrorString, ToHTTPResponseErrorString
//   Redizad.QuitBoxUI             the quit box component: ShowPanel, ClosePanel, IsShown
//   Redizad.VersionUpdater        quitMsgBox, ShowQuitBoxUI(), VersionMsgBoxInst, SupportEmail (read, write:
//                                 for this run, up to kMaxSupportEmailBytes), SendServiceEmail(), UserId
//                                 and UID (read)
//   Redizad.VersionMsgBox         the live screen's message box: Show(desc, ok, cancel, p), ShowOK(desc,
//                                 ok, p), ShowPanel, ClosePanel, IsVisible, text
// The screen's dialogs are reached through the live screen on every call, so a handle outliving the
// screen raises an error in module code instead of touching a destroyed box.
#include <memory>
#include <stdexcept>
#include <variant>
#include <vector>

#include "platform/engine/Object.h"
#include "shell/hotfix_host/GeneratedBindings.h"
#include "shell/update/HTTPHelper.h"
#include "shell/update/HttpRequest.h"
#include "shell/update/QuitBoxUI.h"
#include "shell/update/VersionMsgBox.h"
#include "shell/update/VersionUpdater.h"

namespace Redizad {
namespace {

using interp::Value;

struct HttpRequestHandle {
    std::shared_ptr<NetWork::HttpRequest> request;
};
struct HTTPHelperTable {};

// A form the module built, as copies of its fields.
struct FormFieldValue {
    NetWork::WWWForm::Field field;
};
struct FormValue {
    NetWork::WWWForm form;
};

// An address longer than any mail address could be is refused: it would go into every support mail.
constexpr std::size_t kMaxSupportEmailBytes = 254;
struct VersionUpdaterTable {};

// The quit box belongs to the scene, so the handle only observes it and tests on each use whether
// it still exists.
struct QuitBoxHandle {
    platform::Handle<QuitBoxUI> target;
    QuitBoxUI& Live() const {
        if (target.IsGone()) throw std::runtime_error("QuitBoxUI is destroyed");
        return *target.Get();
    }
};

// The handle holds no state. Each call asks the updater for its current box, so a handle the
// module kept works on whatever box exists at that moment, and raises an error if there is none.
struct VersionMsgBoxHandle {
    static VersionMsgBox& Live() {
        VersionMsgBox* box = VersionUpdater::VersionMsgBoxInst();
        if (!box) throw std::runtime_error("the update screen's message box is gone");
        return *box;
    }
};

// The value's kind is tested before it is dereferenced. Integers and numbers stay separate, so 5
// is passed on as an integer and 2.5 as a number. Nil and all other kinds throw before the
// request's AddParam is called, so a bad value adds nothing.
NetWork::HttpParamValue ParamValue(const Value& v) {
    switch (v.kind()) {
        case Value::Kind::Text: return *v.AsText();
        case Value::Kind::Integer: return *v.AsInteger();
        case Value::Kind::Number: return *v.AsNumber();
        case Value::Kind::Bool: return *v.AsBool();
        default: throw std::invalid_argument("AddParam: a text, a number or a boolean expected");
    }
}

// A module callback as the message box's delegate: it receives the module's own parameter.
VersionMsgBox::DelegateOKCancel Delegate(std::function<void(Value)> callback, Value p) {
    // An empty callback becomes an empty delegate, so the message box can tell that none was
    // given. A wrapper around it would look set and throw when called.
    if (!callback) return {};
    // The std::any that the box passes in is ignored. The module's value travels in the capture
    // instead, so it needs no conversion to a native type and back.
    return [callback = std::move(callback), p = std::move(p)](std::any) { callback(p); };
}

bool BindRequests(interp::Domain& d) {
    using H = HttpRequestHandle;
    using NetWork::HttpRequest;
    auto request = d.BindType<H>("Redizad.NetWork.HttpRequest")
                       .Function("New", [] { return H{std::make_shared<HttpRequest>()}; })
                       .Function("Hash", [](std::string text) { return HttpRequest::Hash(text); })
                       .Method("AddParam", [](H& h, std::string key, Value v) { h.request->AddParam(key, ParamValue(v)); })
                       .Method("GenSignature", [](H& h) { h.request->GenSignature(); })
                       .Method("GenGetParams", [](H& h) { return h.request->GenGetParams(); })
                       .Method("GenWWWForm", [](H& h) { return FormValue{h.request->GenWWWForm()}; })
                       .Property("api", [](const H& h) { return h.request->api; },
                                 [](H& h, std::string v) { h.request->api = std::move(v); })
                       .Property("isGet", [](const H& h) { return h.request->isGet; }, [](H& h, bool v) { h.request->isGet = v; })
                       .Property("signature", [](const H& h) { return h.request->signature; })
                       .Property("signatured", [](const H& h) { return h.request->signatured; });
    auto field = d.BindType<FormFieldValue>("Redizad.NetWork.WWWFormField")
                     .Property("key", [](const FormFieldValue& f) { return f.field.key; })
                     .Property("value", [](const FormFieldValue& f) {
                         return std::visit([](const auto& v) { return Value(v); }, f.field.value);
                     });
    auto form = d.BindType<FormValue>("Redizad.NetWork.WWWForm").Property("fields", [](const FormValue& f) {
        std::vector<FormFieldValue> out;
        for (const auto& x : f.form.fields) out.push_back({x});
        return out;
    });
    if (!CheckBinding(field, "Redizad.NetWork.WWWFormField") || !CheckBinding(form, "Redizad.NetWork.WWWForm")) return false;
    auto helper = d.BindType<HTTPHelperTable>("Redizad.NetWork.HTTPHelper")
                      .Function("ToRequestErrorString",
                                [](std::string result, std::optional<std::string> message, std::optional<std::string> trace) {
                                    return NetWork::HTTPHelper::ToRequestErrorString(result, message.value_or(""),
                                                                                     trace.value_or(""));
                                })
                      .Function("ToHTTPResponseErrorString", [](std::int64_t code, std::string status, std::string text) {
                          return NetWork::HTTPHelper::ToHTTPResponseErrorString(static_cast<long>(code), status, text);
                      });
    return CheckBinding(request, "Redizad.NetWork.HttpRequest") && CheckBinding(helper, "Redizad.NetWork.HTTPHelper");
}

bool BindScreen(ModuleRuntime& runtime) {
    auto& d = runtime.Domain();
    runtime.SetComponentWrapper("Redizad.QuitBoxUI", [](platform::Component& c) {
        auto* box = dynamic_cast<QuitBoxUI*>(&c);
        return box ? Value::Object(QuitBoxHandle{box}) : Value();
    });
    using Q = QuitBoxHandle;
    auto quit = d.BindType<Q>("Redizad.QuitBoxUI")
                    .Method("ShowPanel", [](Q& h) { h.Live().ShowPanel(); })
                    .Method("ClosePanel", [](Q& h) { h.Live().ClosePanel(); })
                    .Method("IsShown", [](Q& h) { return h.Live().IsShown(); });
    using M = VersionMsgBoxHandle;
    auto box = d.BindType<M>("Redizad.VersionMsgBox")
                   .Method("Show",
                           [](M&, std::string desc, std::function<void(Value)> ok, std::function<void(Value)> cancel,
                              std::optional<Value> p) {
                               const Value param = p.value_or(Value());
                               M::Live().Show(desc, Delegate(std::move(ok), param), Delegate(std::move(cancel), param));
                           })
                   .Method("ShowOK",
                           [](M&, std::string desc, std::function<void(Value)> ok, std::optional<Value> p) {
                               M::Live().ShowOK(desc, Delegate(std::move(ok), p.value_or(Value())));
                           })
                   .Method("ShowPanel", [](M&) { M::Live().ShowPanel(); })
                   .Method("ClosePanel", [](M&) { M::Live().ClosePanel(); })
                   .Property("IsVisible", [](const M&) { return M::Live().IsVisible(); })
                   .Property("text", [](const M&) { return M::Live().Text(); });
    auto screen = d.BindType<VersionUpdaterTable>("Redizad.VersionUpdater")
                      .StaticProperty("quitMsgBox",
                                      []() -> std::optional<Q> {
                                          if (!VersionUpdater::quitMsgBox) return std::nullopt;
                                          return Q{VersionUpdater::quitMsgBox};
                                      })
                      .StaticProperty("VersionMsgBoxInst",
                                      []() -> std::optional<M> {
                                          if (!VersionUpdater::VersionMsgBoxInst()) return std::nullopt;
                                          return M{};
                                      })
                      .StaticProperty("SupportEmail", [] { return VersionUpdater::SupportEmail(); },
                                      [](std::string address) -> interp::Status {
                                          if (address.size() > kMaxSupportEmailBytes) {
                                              return interp::Error{"VersionUpdater.SupportEmail: an address of " +
                                                                       std::to_string(address.size()) +
                                                                       " bytes is longer than the limit of " +
                                                                       std::to_string(kMaxSupportEmailBytes),
                                                                   {}};
                                          }
                                          VersionUpdater::SetSupportEmail(std::move(address));
                                          return {};
                                      })
                      .StaticProperty("UserId", [] { return VersionUpdater::UserId(); })
                      .StaticProperty("UID", [] { return VersionUpdater::UID(); })
                      .Function("SendServiceEmail", [] { VersionUpdater::SendServiceEmail(); })
                      .Function("ShowQuitBoxUI", [] { VersionUpdater::ShowQuitBoxUI(); });
    return CheckBinding(quit, "Redizad.QuitBoxUI") && CheckBinding(box, "Redizad.VersionMsgBox") &&
           CheckBinding(screen, "Redizad.VersionUpdater");
}

}  // namespace

bool BindUpdateTypes(ModuleRuntime& runtime) {
    // The first result is stored so that BindScreen runs even if the request types failed.
    const bool requests = BindRequests(runtime.Domain());
    return BindScreen(runtime) && requests;
}

}  // namespace Redizad
