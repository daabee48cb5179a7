// make_bench_image: writes the simulated receiver's factory flash as an image file, so that the
// line benchmarks upgrade a receiver with an image that suits it (same boot-loader and hardware
// texts, same layout) and every chunk of "allcode" is sent.
#include <CLI/CLI.hpp>
#include <cstdint>
#include <iostream>
#include <string>

#include "image/image_source.h"
#include "sim/factory_flash.h"

int main(int argc, char** argv) {
    std::string output;
    std::uint32_t flashMib = 2;
    CLI::App app{"Writes the simulator's factory flash as an image file."};
    app.add_option("output", output, "Image file to write")->required();
    app.add_option("--flash-mib", flashMib, "Image size")->check(CLI::IsMember({2u, 4u}));
    CLI11_PARSE(app, argc, argv);
    stb::sim::FactoryFlashLayout layout;
    layout.size = flashMib == 4 ? stb::sim::FLASH_4_MIB : stb::sim::FLASH_2_MIB;
    std::string error;
    if (!stb::WriteImageFile(output, stb::sim::BuildFactoryFlash(layout), error)) {
        std::cerr << "make_bench_image: " << error << "\n";
        return 1;
    }
    return 0;
}
