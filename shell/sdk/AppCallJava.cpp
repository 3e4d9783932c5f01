/*
 * Answers with an empty identifier, and with build code 0 while no engine is running.
 */
#include "shell/sdk/AppCallJava.h"

#include "platform/engine/Engine.h"

namespace Redizad {

std::string AppCallJava::GetDeviceUID() { return {}; }

int AppCallJava::GetAppBuildCode() {
    auto* engine = platform::Engine::Current();
    return engine ? engine->App().buildCode : 0;
}

}  // namespace Redizad
