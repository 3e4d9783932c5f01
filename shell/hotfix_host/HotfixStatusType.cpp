/*
 * Turns a readiness state into log text through a switch without a default, which lets compilers
 * warn when a new enumerator has no case.
 */
#include "shell/hotfix_host/HotfixStatusType.h"

namespace Redizad {

std::string HotfixStatusName(HotfixStatusType status) {
    switch (status) {
    case HotfixStatusType::DllNull: return "DllNull";
    case HotfixStatusType::DllLoading: return "DllLoading";
    case HotfixStatusType::DllLoaded: return "DllLoaded";
    case HotfixStatusType::GameInited: return "GameInited";
    case HotfixStatusType::Logined: return "Logined";
    case HotfixStatusType::UserReady: return "UserReady";
    }
    return std::to_string(static_cast<int>(status));
}

}  // namespace Redizad
