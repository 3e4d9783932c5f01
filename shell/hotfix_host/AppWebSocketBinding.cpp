// The module's WebSocket connection, "Hotfix.NetWork.AppWebSocket": Initialize() and DebugLog(text) on
// the table, the operations on the component handle Initialize returns. A Lua string is the module's
// byte array, so Send takes texts and bytes alike and sends them as one binary message. GetMsgs gives
// an array of texts, or nil when nothing has arrived.
#include <stdexcept>

#include "platform/engine/Object.h"
#include "shell/hotfix_host/GeneratedBindings.h"
#include "shell/net/AppWebSocket.h"

namespace Redizad {
namespace {

using interp::Value;
using Hotfix::NetWork::AppWebSocket;

struct AppWebSocketHandle {
    platform::Handle<AppWebSocket> target;
    AppWebSocket& Live() const {
        if (target.IsGone()) throw std::runtime_error("AppWebSocket is destroyed");
        return *target.Get();
    }
};

}  // namespace

bool BindAppWebSocket(ModuleRuntime& runtime) {
    runtime.SetComponentWrapper(AppWebSocket::kTypeName, [](platform::Component& c) {
        auto* ws = dynamic_cast<AppWebSocket*>(&c);
        return ws ? Value::Object(AppWebSocketHandle{ws}) : Value();
    });
    using H = AppWebSocketHandle;
    auto b = runtime.Domain()
                 .BindType<H>(AppWebSocket::kTypeName)
                 .Function("Initialize", [] { return H{AppWebSocket::Initialize()}; })
                 .Function("DebugLog", [](std::string text) { AppWebSocket::DebugLog(text); })
                 .Property("isAlive", [](const H& h) { return !h.target.IsGone(); })
                 .Method("Connect", [](H& h) { h.Live().Connect(); })
                 .Method("ReConnect", [](H& h) { h.Live().ReConnect(); })
                 .Method("Send", [](H& h, std::string msg) { h.Live().Send(std::string_view(msg)); })
                 .Method("Close", [](H& h) { h.Live().Close(); })
                 .Method("GetMsgs", [](H& h) { return h.Live().GetMsgs(); })
                 .Method("ClearMsg", [](H& h) { h.Live().ClearMsg(); })
                 .Method("AddMsg", [](H& h, std::string text) { h.Live().AddMsg(std::move(text)); });
    return b.status().has_value();
}

}  // namespace Redizad
