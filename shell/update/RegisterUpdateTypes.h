#pragma once
namespace Redizad {
// Registers the update screen's component types with the component type registry:
// "Redizad.VersionUpdater" (fields: descText, imageSpiner, progressBox, progressBoxSlider,
// progressBoxText, progressBoxDescText as paths under the screen's root; tipInterval, startTipId,
// endTipId; logoSkeleton (path), logoSkeletonState; appLanTextAsset: a text asset's name or the table
// itself) and "Redizad.QuitBoxUI".
void RegisterUpdateTypes();
}  // namespace Redizad
