#pragma once
// Connects the outside services to the build's configuration: from now on the SDK layer reads its
// settings from the selected game-server entry of "cfg" and from "config.txt", as they stand at each
// read. Called once by the boot component after the configuration is loaded.
namespace Redizad {

void InstallSDKAppSettingsSource();

}  // namespace Redizad
