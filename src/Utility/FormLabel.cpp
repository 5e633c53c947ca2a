#include "Utility/FormLabel.h"

#include "Utility/ConsoleCommands.h"
#include "host/Operations.h"

fmt::format_context::iterator fmt::formatter<FormLabel>::format(const FormLabel& label,
                                                                format_context& context) const {
    return fmt::format_to(context.out(), "{}({})", host::GetEditorID(label.form),
                          ToHexFormID(host::GetFormID(label.form)));
}
