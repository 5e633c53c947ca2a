// Compiled, never linked, by the ctests config.setting_key_*: a key for a name
// the settings table lacks, or of another type than its row, must not compile.
#include "config/Settings.h"

#if defined(PROBE_MISSPELLED_NAME)
constexpr Setting<bool> kProbe = SettingKey<bool>("EnableDropingItems");
#elif defined(PROBE_WRONG_TYPE)
constexpr Setting<std::int32_t> kProbe = SettingKey<std::int32_t>("EnableDroppingItems");
#else
constexpr Setting<bool> kProbe = SettingKey<bool>("EnableDroppingItems");
#endif

bool Probe() {
    return Get(kProbe);
}
