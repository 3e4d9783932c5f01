/*
 * Gathers the registration functions of the UI component families into one start-up call. Each
 * family registers its own types in its own module, and this function only calls them one after
 * another, holding no state and reporting no result.
 */
#include "shell/ui/registry/UiComponentTypes.h"

#include "shell/ui/animation/SpriteAnimPlayer.h"
#include "shell/ui/buttons/PressButtons.h"
#include "shell/ui/calendar/DatePicker.h"
#include "shell/ui/cropper/AvatarImageDrager.h"
#include "shell/ui/datepicker/DatePikcerMain.h"
#include "shell/ui/fitting/ScreenFitting.h"
#include "shell/ui/input/InputFieldScrollRectPass.h"
#include "shell/ui/lists/LoopScrollRect.h"
#include "shell/ui/masks/ClipProxy.h"
#include "shell/ui/masks/HollowOutMask.h"
#include "shell/ui/motion/MotionWidgets.h"
#include "shell/ui/scratchcard/ScratchCardController.h"
#include "shell/ui/skeletal/SkeletalControllers.h"
#include "shell/ui/sound/ButtonSounds.h"

namespace Redizad {

// A new component family needs its register call added here to be part of this start-up step.
// RegisterMotionTypes also covers ParticleMovement.
void RegisterUiComponentTypes() {
    RegisterScratchCardTypes();
    RegisterListTypes();
    LoopDatePikcer::RegisterDatePickerTypes();
    RegisterCalendarTypes();
    RegisterCropperTypes();
    RegisterButtonSoundTypes();
    RegisterPressButtonTypes();
    RegisterScreenFittingTypes();
    RegisterInputPassTypes();
    RegisterHollowOutMaskType();
    Hotfix::RegisterClipProxyType();
    RegisterSpriteAnimTypes();
    RegisterMotionTypes();
    RegisterSkeletalTypes();
}

}  // namespace Redizad
