/*
 * Installs the service libraries into a freshly made interpretation. When no panels are given,
 * headless panels are made and set answering before the files library takes ownership of them. The
 * date, files and math libraries become globals. The strings and regex libraries are recorded as
 * made by the interpretation and then set as members of its main object.
 */
#include "services/ServiceLibraries.h"

#include "interpreter/Interpretation.h"
#include "services/DatesLibrary.h"
#include "services/HeadlessFilePanels.h"
#include "services/FilesLibrary.h"
#include "services/MathLibrary.h"
#include "services/RegexLibrary.h"
#include "services/StringsLibrary.h"

namespace zentu {

void bind_service_libraries(Interpretation& interpretation, ServiceSettings settings)
{
    if (!settings.panels) {
        auto panels = std::make_shared<HeadlessFilePanels>();
        panels->start_answering();
        settings.panels = std::move(panels);
    }
    interpretation.bind_global(u"date", make_dates_library().value());
    interpretation.bind_global(u"files",
        make_files_library(interpretation, std::move(settings.panels), settings.resources_folder).value());
    interpretation.bind_global(u"math", make_math_library().value());
    auto add_member = [&](char16_t const* name, Ref<ScriptObject> library) {
        interpretation.record_made(library.get());
        interpretation.main_object().set_member(Value::string(Text(name)), library.value());
    };
    add_member(u"strings", make_strings_library());
    add_member(u"regex", make_regex_library());
}

}
