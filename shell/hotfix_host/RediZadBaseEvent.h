#pragma once
// Events of the module's event hub (RediZadEventDispatcher): a type, which is also the listener key,
// and an optional array of arbitrary values.
#include <any>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Redizad {

class RediZadBaseEvent {
public:
    explicit RediZadBaseEvent(std::string type) : type(std::move(type)) {}
    RediZadBaseEvent(std::string type, std::vector<std::any> datas) : type(std::move(type)), datas(std::move(datas)) {}
    virtual ~RediZadBaseEvent() = default;

    std::string type;
    std::optional<std::vector<std::any>> datas;  // none unless given
};

// An ad was shown to its end; carries the ad network's data text.
class ADSuccessEvent : public RediZadBaseEvent {
public:
    explicit ADSuccessEvent(std::string adData) : RediZadBaseEvent("ADSuccessEvent"), adDataStr(std::move(adData)) {}
    std::string adDataStr;
};

}  // namespace Redizad
