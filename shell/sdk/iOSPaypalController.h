#pragma once
// PayPal payment elements whose visibility would follow the install's attribution. On this Android
// build the marking is inert: elements stay as they are and attribution updates are ignored; the
// types exist because the attribution handler and the hot-update module call them.
#include <vector>

#include "platform/engine/Component.h"

namespace Redizad {

class iOSPaypalElement;

class iOSPaypalController final {
public:
    // Attribution class: 1 organic, 2 non-organic; nothing on this build sets it.
    static inline int AFOrganic = 0;
    static inline std::vector<iOSPaypalElement*> elements;

    static void UpdateElements(int /*af_organic*/) {}
    static void Add(iOSPaypalElement* /*element*/) {}
    static void Remove(iOSPaypalElement* /*element*/) {}
    static bool IsNonOrganic() { return AFOrganic > 1; }
};

// Marks a payment element; it removes itself (the component only) when it starts.
class iOSPaypalElement final : public platform::Component {
public:
    static constexpr const char* kTypeName = "Redizad.iOSPaypalElement";
    void OnStart() override;
};

}  // namespace Redizad
