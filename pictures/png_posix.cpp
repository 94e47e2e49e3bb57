#include "pictures/png_module.h"

#include "platform/shared_library.h"

#include <stdexcept>

// The PNG painter lives in a module beside the programs' device library,
// so that the runner loads Qt only when a PNG is asked for.
namespace pictures {

std::string PngOf(const Picture &picture) {
    std::string error;
    platform::SharedLibrary module(kPngModuleFile, error);
    if (!module.IsOpen()) {
        throw std::runtime_error("a PNG needs the drawing module " + std::string(kPngModuleFile) +
                                 ", which is installed with the window (an SVG needs none), "
                                 "and it could not be loaded: " +
                                 error + ". " + platform::SharedLibrary::SearchedFolders());
    }
    const auto entry = reinterpret_cast<PngModuleEntry>(module.Find(kPngModuleEntry));
    if (entry == nullptr) {
        throw std::runtime_error("the drawing module " + module.Path().string() +
                                 " is of another version of the program (it lacks " +
                                 kPngModuleEntry + ")");
    }
    std::string png;
    if (!entry(picture, png, error)) {
        throw std::runtime_error(error);
    }
    // Qt keeps threads and handlers of its own that do not take being
    // unloaded under them: the module stays for the rest of the process.
    module.KeepLoaded();
    return png;
}

} // namespace pictures
