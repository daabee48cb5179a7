// The catalogue on real files: which image a receiver's report is given with each Upgrade Type,
// the refusal that says what the receiver is, the pairs of images for the same receivers, and
// the files that are named and left out without being read whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "image/image_catalogue.h"
#include "tests/image/image_test_support.h"

namespace stb::test {
namespace {

ImageLayout LayoutFor(const std::string& bootLoader, const std::string& hardware,
                      std::uint64_t size = IMAGE_SIZE_2M) {
    ImageLayout layout = FactoryImageLayout();
    layout.imageSize = size;
    layout.chunks[0].version = bootLoader;
    layout.chunks[1].version = hardware;
    return layout;
}

StbInfo Receiver(const std::string& bootLoader, const std::string& hardware,
                 std::uint32_t flashSize = IMAGE_SIZE_2M) {
    const ImageLayout layout = LayoutFor(bootLoader, hardware);
    BuiltImage image;
    std::string error;
    EXPECT_TRUE(BuildImage(layout, image, error)) << error;
    StbInfo info = ReceiverMatching(layout, image);
    info.flashSize = flashSize;
    return info;
}

// The file names of paths, as each platform joins them to the folder.
std::vector<std::string> Names(const std::vector<std::string>& paths) {
    std::vector<std::string> names;
    for (const std::string& path : paths) {
        names.push_back(std::filesystem::path(path).filename().string());
    }
    return names;
}

std::string Name(const std::string& path) {
    return Names({path}).front();
}

class CatalogueTest : public ::testing::Test {
  protected:
    CatalogueTest() { std::filesystem::create_directory(Folder()); }

    std::string Folder() const { return dir_.File("images"); }
    std::string Path(const std::string& name) const { return Folder() + "/" + name; }

    void Add(const std::string& name, const ImageLayout& layout) {
        WriteLayout(layout, Path(name));
    }

    ImageCatalogue Read(const std::string& type = "") const {
        return ReadImageCatalogue(Folder(), type);
    }

    TempDir dir_;
};

struct ChoiceCase {
    const char* name;
    StbInfo receiver;
    const char* type;
    const char* chosen;  // the file's name; "" for a refusal
};

TEST_F(CatalogueTest, EachReceiverIsGivenTheOneImageWhoseChecksItPasses) {
    Add("a.abs", LayoutFor("Q5817B010203", "HW7726SN0001"));
    Add("b.abs", LayoutFor("Q5817B010203", "HW7730SN0001"));
    Add("c.abs", LayoutFor("Q5817B010300", "HW7740SN0001", IMAGE_SIZE_4M));
    const ImageCatalogue catalogue = Read();
    ASSERT_TRUE(catalogue.problems.empty()) << catalogue.problems[0].text;
    ASSERT_EQ(catalogue.images.size(), 3u);

    const std::vector<ChoiceCase> cases = {
        {"first_kind", Receiver("Q5817B010203", "HW7726SN9999"), "", "a.abs"},
        {"second_kind", Receiver("Q5817B010203", "HW7730XX"), "allcode", "b.abs"},
        {"a_chunk_by_its_name", Receiver("Q5817B010203", "HW7730XX"), "kernel", "b.abs"},
        {"flash_size_decides", Receiver("Q5817B010300", "HW7740", IMAGE_SIZE_4M), "", "c.abs"},
        {"other_flash_size", Receiver("Q5817B010300", "HW7740", IMAGE_SIZE_2M), "", ""},
        {"unknown_hardware", Receiver("Q5817B010203", "HW0302"), "", ""},
        {"older_boot_loader", Receiver("Q5817B010100", "HW7726"), "allcode", ""},
        {"older_boot_loader_rewritten", Receiver("Q5817B010100", "HW7726"), "allcode + bootloader",
         "a.abs"},
        {"newer_boot_loader", Receiver("Q5817B010400", "HW7726"), "allcode + bootloader", ""},
        {"a_chunk_no_image_has", Receiver("Q5817B010203", "HW7726"), "nothing", ""},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CatalogueChoice choice = ChooseCatalogueImage(catalogue, c.type, c.receiver);
        if (*c.chosen != '\0') {
            ASSERT_NE(choice.image, nullptr) << choice.refusal.details;
            EXPECT_EQ(Name(choice.image->path), c.chosen);
        } else {
            EXPECT_EQ(choice.image, nullptr);
            EXPECT_EQ(choice.refusal.text, NO_CATALOGUE_IMAGE_TEXT);
        }
    }
}

TEST_F(CatalogueTest, ARefusalSaysWhatTheReceiverIsAndWhatToDo) {
    Add("a.abs", LayoutFor("Q5817B010203", "HW7726SN0001"));
    const CatalogueChoice choice =
        ChooseCatalogueImage(Read(), "", Receiver("Q5817B010203", "HW0302"));
    ASSERT_EQ(choice.image, nullptr);
    EXPECT_EQ(choice.refusal.details,
              "no image in the catalogue is for this receiver: hardware \"HW0302\", boot loader "
              "\"Q5817B010203\", 2 MiB flash; put the image made for it into " +
                  Folder() + ", or upgrade it with that image");
}

TEST_F(CatalogueTest, ImagesForTheSameReceiversAreBothNamedForTheTypeThatWouldChooseEither) {
    Add("a.abs", LayoutFor("Q5817B010203", "HW7726SN0001"));
    Add("b.abs", LayoutFor("Q5817B010300", "HW7726SN0002"));
    // With "allcode" each boot-loader version has its image; rewriting the boot loader, an
    // older receiver could take either.
    EXPECT_TRUE(Read().problems.empty());
    const ImageCatalogue rewriting = Read(ALLCODE_BOOTLOADER_NAME);
    ASSERT_EQ(rewriting.problems.size(), 1u);
    EXPECT_EQ(rewriting.problems[0].kind, CatalogueProblemKind::SameReceivers);
    EXPECT_EQ(Names(rewriting.problems[0].paths), (std::vector<std::string>{"a.abs", "b.abs"}));

    Add("c.abs", LayoutFor("Q5817B010203", "HW7726SN0003"));
    const ImageCatalogue same = Read();
    ASSERT_EQ(same.problems.size(), 1u);
    EXPECT_EQ(Names(same.problems[0].paths), (std::vector<std::string>{"a.abs", "c.abs"}));
}

TEST_F(CatalogueTest, DamagedAndUnchoosableFilesAreNamedAndLeftOutAndOthersIgnored) {
    Add("good.abs", LayoutFor("Q5817B010203", "HW7726SN0001"));
    Add("other-chip.ABS", LayoutFor("X9000B010203", "HW7731SN0001"));
    ImageLayout single;
    single.chunks = {
        {SINGLE_ONLY_ID, "patch", "P1", PatternData(0x100, 3), true, std::nullopt, std::nullopt}};
    Add("single.abs", single);
    BuiltImage good = WriteLayout(LayoutFor("Q5817B010203", "HW7727"), dir_.File("spare.abs"));
    good.bytes[0x10000 + 200] ^= 0xFF;  // a byte under a chunk's CRC
    WriteBytes(good.bytes, Path("flipped.abs"));
    // Far longer than any image: refused by its length, never read.
    const std::string huge = Path("huge.abs");
    WriteBytes({0}, huge);
    std::filesystem::resize_file(huge, std::uintmax_t{1} << 34);
    WriteBytes({1, 2, 3}, Path("notes.txt"));

    const ImageCatalogue catalogue = Read();
    ASSERT_EQ(catalogue.images.size(), 1u);
    EXPECT_EQ(Name(catalogue.images[0].path), "good.abs");
    EXPECT_EQ(catalogue.images[0].sha256.size(), 64u);
    std::vector<std::string> named;
    for (const CatalogueProblem& problem : catalogue.problems) {
        ASSERT_EQ(problem.paths.size(), 1u);
        named.push_back(problem.paths[0]);
        EXPECT_NE(problem.text.find(" is left out: "), std::string::npos) << problem.text;
    }
    EXPECT_EQ(Names(named), (std::vector<std::string>{"flipped.abs", "huge.abs", "other-chip.ABS",
                                                      "single.abs"}));
    EXPECT_EQ(catalogue.problems[1].kind, CatalogueProblemKind::Damaged);
    EXPECT_EQ(catalogue.problems[2].kind, CatalogueProblemKind::ForNoReceiver);
}

TEST_F(CatalogueTest, AFolderThatCannotBeListedIsOneProblem) {
    const ImageCatalogue catalogue = ReadImageCatalogue(dir_.File("missing"), "");
    EXPECT_TRUE(catalogue.images.empty());
    ASSERT_EQ(catalogue.problems.size(), 1u);
    EXPECT_EQ(catalogue.problems[0].kind, CatalogueProblemKind::FolderUnreadable);
}

}  // namespace
}  // namespace stb::test
