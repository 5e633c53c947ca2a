/*
 * Writes a form's label straight into the caller's format output, leaving the ID's spelling to the
 * HexFormID formatter.
 */
#include "Utility/FormLabel.h"

#include "host/Operations.h"

fmt::format_context::iterator fmt::formatter<FormLabel>::format(const FormLabel& label,
                                                                format_context& context) const {
    return fmt::format_to(context.out(), "{}({})", host::GetEditorID(label.form),
                          HexFormID{host::GetFormID(label.form)});
}
