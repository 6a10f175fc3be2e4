/*
 * Checks the JSON profile model: scanners holding presets, a global config, a version and a preset
 * index. Most tests point the profile's default file into a temporary folder, write text there and
 * load it with a null path, then read members back either directly or through to_value. The tests
 * cover exact output text against a fixture, the version rule that discards old profiles, how each
 * JSON type is coerced into int, bool and text members, damaged input, and saves that must leave
 * the old file whole on failure. Two tests fork a child that acts as another user to check
 * rewrites in place in a shared folder.
 */
#include "policy/profile.h"

#include <climits>
#include <cstdlib>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../files/file_size_limit.h"
#include "testkit.h"
#include "utils.h"

namespace {

std::string fixture(const std::string& name)
{
    // VEMO_PROFILE_FIXTURES selects the fixture folder; without it, fixtures are looked up in the
    // current directory.
    const char* dir = std::getenv("VEMO_PROFILE_FIXTURES");
    return std::string(dir ? dir : ".") + "/" + name;
}

// A profile whose default file lives in a temporary folder.
class ProfileFile : public testing::Test {
protected:
    std::string defaultPath() const { return tmp.file("scan/scanwright.conf"); }

    // Writes `text` as the default file and loads it.
    bool loadText(vemo::profile& p, const std::string& text)
    {
        // The folders are created first because the default file sits in a subfolder of the
        // temporary folder that does not yet exist.
        helper::create_file_directory(defaultPath().c_str());
        EXPECT_TRUE(testkit::writeFile(defaultPath(), text));
        // A null path makes load read the default file just written.
        return p.load(nullptr);
    }

    testkit::TempDir tmp;
};

// Runs `save` in a child process acting as the user nobody; its exit
// status: 0 saved, 1 not saved, 2 the user could not be taken on.
int saveAsNobody(const std::function<bool()>& save)
{
    const uid_t nobody = 65534;
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        // The group is changed before the user, because once the user id is dropped the process
        // can no longer change its group.
        const bool dropped = ::setresgid(nobody, nobody, nobody) == 0
                             && ::setresuid(nobody, nobody, nobody) == 0;
        ::_exit(!dropped ? 2 : save() ? 0 : 1);
    }
    int status = 0;
    // Returns -1 when the fork fails, when waiting fails, or when the child ends by a signal
    // instead of exiting.
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// The profile that the fixture file holds.
vemo::profile knownProfile(const std::string& defaultPath)
{
    // Every value here must match the fixture file byte for byte, because the first test compares
    // the saved text with it.
    vemo::profile p(defaultPath);
    p.config.paper_type = 2;
    p.config.paper_width = "8.5";
    p.config.paper_height = "11";
    p.config.paper_unit = vemo::unit_inch;
    p.config.use_deskew = true;
    p.config.light = -20;
    p.config.contrast = 15;
    p.config.file_rule = "scan_%date%";
    p.config.save_directory = "/home/ann/vemoScan";
    bool existed = true;
    vemo::scanner_ptr s = p.add_scanner("VEMO T580 (USB)", existed);
    EXPECT_FALSE(existed);
    s->driver = "vemo";
    s->uuid = "1f2e";
    vemo::policy_ptr photo = vemo::scanner::get_def_policy(vemo::policy_default);
    // The embedded quotes check that names are escaped on save and unescaped on load.
    photo->name = "Photo \"600\"";
    photo->dpi = 600;
    photo->quality = 90;
    s->policys.push_back(photo);
    vemo::policy_ptr document = vemo::scanner::get_def_policy(vemo::policy_document);
    document->name = "Document";
    document->category = 1;
    document->muilt_out_stream_mono = true;
    s->last = document;
    // The second scanner has its last preset cleared, so the fixture also covers a scanner whose
    // last entry is absent.
    p.add_scanner("Empty", existed)->last.reset();
    p.policy_index = 1;
    return p;
}

TEST_F(ProfileFile, WritesTheKnownFileTextAndReadsItBack)
{
    const std::string expected = testkit::readFile(fixture("known_profile.conf"));
    ASSERT_FALSE(expected.empty());

    vemo::profile p = knownProfile(defaultPath());
    // A null path saves to the default file; the folders leading to it do not exist yet, so save
    // has to create them.
    ASSERT_TRUE(p.save(nullptr)) << "folders of the default file are created";
    EXPECT_EQ(testkit::readFile(defaultPath()), expected);

    vemo::profile loaded(defaultPath());
    ASSERT_TRUE(loaded.load(fixture("known_profile.conf").c_str()));
    EXPECT_EQ(loaded.version, "1.0");
    EXPECT_EQ(loaded.policy_index, 1);
    EXPECT_EQ(loaded.config.paper_width, "8.5");
    ASSERT_EQ(loaded.scanners.size(), 2u);
    vemo::scanner_ptr s = loaded.get_scanner("VEMO T580 (USB)");
    ASSERT_TRUE(s);
    ASSERT_EQ(s->policys.size(), 1u);
    EXPECT_EQ(s->policys[0]->name, "Photo \"600\"");
    EXPECT_EQ(s->policys[0]->dpi, 600);
    ASSERT_TRUE(s->last);
    EXPECT_EQ(s->last->name, "Document");
    EXPECT_FALSE(loaded.get_scanner("Empty")->last);

    const std::string copy = tmp.file("copy/again.conf");
    // A save to a new path, again in a folder that does not yet exist, must give the same text, so
    // load followed by save round-trips the fixture exactly.
    ASSERT_TRUE(loaded.save(copy.c_str()));
    EXPECT_EQ(testkit::readFile(copy), expected);
}

TEST_F(ProfileFile, ProfileWithoutScannersWritesNull)
{
    vemo::profile p(defaultPath());
    p.config.save_directory = "/x";
    ASSERT_TRUE(p.save(tmp.file("empty.conf").c_str()));
    const std::string text = testkit::readFile(tmp.file("empty.conf"));
    // With no scanners the member is written as JSON null, not as an empty array, and "version" is
    // the last key, indented by three spaces.
    EXPECT_NE(text.find("\n   \"scanners\" : null,\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n   \"version\" : \"1.0\"\n}\n"), std::string::npos) << text;

    vemo::profile loaded(defaultPath());
    bool existed = false;
    // The scanner added before loading must be gone afterwards: loading replaces the scanner list
    // instead of merging into it.
    loaded.add_scanner("old", existed);
    ASSERT_TRUE(loaded.load(tmp.file("empty.conf").c_str()));
    EXPECT_TRUE(loaded.scanners.empty());
    // The file rule comes from the file just written, that is, the value held by a freshly
    // constructed profile.
    EXPECT_EQ(loaded.config.file_rule, "vemo_%datetime%");
}

TEST_F(ProfileFile, VersionRule)
{
    struct Case {
        const char* version; // JSON text of "version", or null for none
        const char* kept;    // the version text kept, or null when discarded
    };
    // From these cases, any version string of "1.0" or above is kept as written, even "1.0a" or
    // "01.0"; a bare number is stored as text with six decimals; strings below 1.0, empty strings,
    // a missing version and values of other JSON types are discarded.
    const Case cases[] = {
        {"\"1.0\"", "1.0"},     {"\"1.0.0\"", "1.0.0"}, {"\"1.0.0.0\"", "1.0.0.0"},
        {"\"01.0\"", "01.0"},   {"\"2\"", "2"},         {"\"1.1\"", "1.1"},
        {"\"1.0a\"", "1.0a"},   {"1.0", "1.000000"},   {"\"0.9\"", nullptr},
        {"\"0.99\"", nullptr},  {"\"\"", nullptr},      {nullptr, nullptr},
        {"true", nullptr},       {"{}", nullptr},       {"\"0.0.0.0.9\"", nullptr},
    };
    for (const Case& c : cases) {
        // The leading // comment checks that the reader accepts comments in profile files.
        std::string text = "{ // a comment\n \"policy_index\": 3, \"scanners\": [{\"name\": \"S\"}]";
        if (c.version)
            text += std::string(", \"version\": ") + c.version;
        text += "}";
        vemo::profile p(defaultPath());
        ASSERT_TRUE(loadText(p, text)) << text;
        const bool keeps = c.kept != nullptr;
        // A discarded profile keeps the version "1.0", loads no scanners, leaves policy_index at
        // 0, and has its default file deleted.
        EXPECT_EQ(p.version, keeps ? c.kept : "1.0") << text;
        EXPECT_EQ(p.scanners.size(), keeps ? 1u : 0u) << text;
        EXPECT_EQ(p.policy_index, keeps ? 3 : 0) << text;
        EXPECT_EQ(testkit::fileExists(defaultPath()), keeps)
            << "an old profile's file is deleted: " << text;
    }

    // Without "version" in the value, the version loaded before counts.
    vemo::profile p(defaultPath());
    // After the first load the version is "1.0.1"; the second text has no version, so that earlier
    // version decides, and policy_index 5 is taken.
    ASSERT_TRUE(loadText(p, "{\"version\": \"1.0.1\"}"));
    ASSERT_TRUE(loadText(p, "{\"policy_index\": 5}"));
    EXPECT_EQ(p.version, "1.0.1");
    EXPECT_EQ(p.policy_index, 5);
}

// Reads one key of a loaded preset or config back as text.
std::string field(const Json::Value& object, const char* key)
{
    // The loaded object comes from to_value, so this shows what was stored after coercion, not the
    // raw JSON value.
    const Json::Value& v = object[key];
    if (v.isString())
        return v.asString();
    if (v.isBool())
        return v.asBool() ? "true" : "false";
    // Members that are neither string nor bool are read as int, which covers the int members of
    // both sections.
    return std::to_string(v.asInt());
}

TEST_F(ProfileFile, CoercesEveryJsonType)
{
    struct Case {
        const char* section; // "policy" or "config"
        const char* key;
        const char* json; // null: key missing
        const char* expected;
    };
    // As these cases show, int members take the leading number of a string ("600x" gives 600),
    // truncate fractions toward zero (-3.7 gives -3), and take 1 from true. Values that are out of
    // int range, missing, null or of another type give the member's default, 200 for dpi and 0 for
    // quality. Bool members compare strings without regard to case and test whether a number,
    // truncated, is nonzero. Text members print numbers with six decimals and become empty for
    // other types.
    const Case cases[] = {
        // int members
        {"policy", "dpi", "\"600x\"", "600"},
        {"policy", "dpi", "\" -12\"", "-12"},
        {"policy", "dpi", "\"abc\"", "0"},
        {"policy", "dpi", "12.9", "12"},
        {"policy", "dpi", "-3.7", "-3"},
        {"policy", "dpi", "true", "1"},
        {"policy", "dpi", "null", "200"},
        {"policy", "dpi", nullptr, "200"},
        {"policy", "dpi", "[600]", "200"},
        {"policy", "dpi", "1e300", "200"},
        {"policy", "dpi", "9223372036854775807", "200"},
        {"policy", "dpi", "18446744073709551615", "200"},
        {"policy", "dpi", "\"99999999999999999999\"", "200"},
        {"policy", "dpi", "-2147483648", "-2147483648"},
        {"policy", "quality", nullptr, "0"},
        {"config", "paper_unit", "{}", "0"},
        // bool members
        {"policy", "sendto", "\"TRUE\"", "true"},
        {"policy", "sendto", "\"yes\"", "false"},
        {"policy", "sendto", "\"true\\u0000x\"", "false"},
        {"policy", "sendto", "0.5", "false"},
        {"policy", "sendto", "-1.5", "true"},
        {"policy", "sendto", "1e300", "true"},
        {"policy", "sendto", "{}", "false"},
        {"config", "use_deskew", "\"True\"", "true"},
        // text members
        {"policy", "name", "12", "12.000000"},
        {"policy", "name", "1.5", "1.500000"},
        {"policy", "name", "true", ""},
        {"policy", "name", "[]", ""},
        {"config", "paper_width", nullptr, "210"},
        {"config", "paper_height", nullptr, "297"},
        {"config", "paper_width", "null", ""},
        {"config", "paper_height", "210", "210.000000"},
        {"config", "file_rule", nullptr, ""},
        {"config", "save_directory", nullptr, ""},
        {"config", "file_rule", "\"%s%n\"", "%s%n"},
    };
    for (const Case& c : cases) {
        // A null json leaves the object empty, which is how a missing key is tested.
        const std::string member =
            c.json ? "\"" + std::string(c.key) + "\": " + c.json : std::string();
        const bool isPolicy = std::string(c.section) == "policy";
        const std::string text =
            "{\"version\": \"1.0\", " +
            (isPolicy ? "\"scanners\": [{\"name\": \"S\", \"policys\": [{" + member + "}]}]"
                      : "\"config\": {" + member + "}") +
            "}";
        vemo::profile p(defaultPath());
        ASSERT_TRUE(loadText(p, text)) << text;
        Json::Value out;
        if (isPolicy) {
            ASSERT_EQ(p.scanners.size(), 1u) << text;
            ASSERT_EQ(p.scanners[0]->policys.size(), 1u) << text;
            // Only the first preset of the single scanner "S" is read back, so each case builds
            // exactly one.
            p.scanners[0]->policys[0]->to_value(out);
        } else {
            p.config.to_value(out);
        }
        EXPECT_EQ(field(out, c.key), c.expected) << text;
    }
}

TEST_F(ProfileFile, EmptyObjectsTakeCoercedDefaults)
{
    vemo::profile p(defaultPath());
    ASSERT_TRUE(loadText(p, "{\"version\": \"1.0\", \"config\": {},"
                            " \"scanners\": [{\"policys\": [{}], \"last\": {}}]}"));
    EXPECT_EQ(p.config.paper_width, "210");
    // An empty config object gives an empty file rule and save directory; this differs from a
    // default-constructed config, whose save directory is the home folder.
    EXPECT_EQ(p.config.file_rule, "");
    EXPECT_EQ(p.config.save_directory, "");
    ASSERT_EQ(p.scanners.size(), 1u);
    const vemo::scanner& s = *p.scanners[0];
    EXPECT_EQ(s.name, "");
    ASSERT_EQ(s.policys.size(), 1u);
    EXPECT_EQ(s.policys[0]->dpi, 200);
    ASSERT_TRUE(s.last);
    // A last entry built from an empty object has dpi 200, while add_scanner starts last from the
    // default preset with dpi 300.
    EXPECT_EQ(s.last->dpi, 200);
}

TEST_F(ProfileFile, DamagedFilesNeverCrash)
{
    struct Case {
        const char* text;
        bool loads;
        size_t scanners; // when loaded
    };
    // 5000 nested brackets check that deep nesting is rejected instead of exhausting the stack.
    const std::string deep(5000, '[');
    // The cases show that only text that fails to parse makes load return false. Valid JSON of the
    // wrong shape loads, and every entry of the wrong type is skipped, leaving no scanners.
    const Case cases[] = {
        {"", false, 0},
        {"{\"version\": \"1.0\", \"config\": {\"paper", false, 0},
        {"not json", false, 0},
        {deep.c_str(), false, 0},
        {"[]", true, 0},
        {"42", true, 0},
        {"\"1.0\"", true, 0},
        {"null", true, 0},
        {"{\"version\": \"1.0\", \"config\": 5, \"scanners\": {\"a\": 1},"
         " \"policy_index\": \"x\"}",
         true, 0},
        {"{\"version\": \"1.0\", \"scanners\": [1, \"x\", null, [], true,"
         " {\"name\": 5, \"policys\": {\"a\": 1}, \"last\": 7},"
         " {\"name\": \"ok\", \"policys\": [3, null, {\"dpi\": {}}]}]}",
         true, 2},
        // Beyond a double: the reader rejects it.
        {"{\"version\": \"1.0\", \"policy_index\": 1e400}", false, 0},
    };
    for (const Case& c : cases) {
        vemo::profile p(defaultPath());
        bool existed = false;
        // The prior state of one scanner and index 7 shows whether a failed load leaves the
        // profile untouched.
        p.add_scanner("kept", existed);
        p.policy_index = 7;
        EXPECT_EQ(loadText(p, c.text), c.loads) << c.text;
        if (!c.loads) {
            EXPECT_EQ(p.scanners.size(), 1u) << "unchanged: " << c.text;
            EXPECT_EQ(p.policy_index, 7) << c.text;
        } else {
            EXPECT_EQ(p.scanners.size(), c.scanners) << c.text;
        }
    }

    // The type-confused entries are skipped; the good parts stay.
    vemo::profile p(defaultPath());
    ASSERT_TRUE(loadText(p, cases[9].text));
    // The numeric name 5 becomes "5.000000", and the object-valued "policys" and the numeric
    // "last" are dropped.
    EXPECT_EQ(p.scanners[0]->name, "5.000000");
    EXPECT_TRUE(p.scanners[0]->policys.empty());
    EXPECT_FALSE(p.scanners[0]->last);
    ASSERT_EQ(p.scanners[1]->policys.size(), 1u);
    // Of the entries 3, null and {"dpi": {}}, only the object becomes a preset, and its dpi falls
    // back to 200.
    EXPECT_EQ(p.scanners[1]->policys[0]->dpi, 200);

    vemo::profile other(defaultPath());
    EXPECT_FALSE(other.load(tmp.file("missing.conf").c_str()));
    // Loading a directory must fail just as loading a missing file does.
    EXPECT_FALSE(other.load(tmp.path().c_str())) << "a folder is no profile";
}

TEST_F(ProfileFile, SaveReplacesTheFileOnlyWhenComplete)
{
    vemo::profile p = knownProfile(defaultPath());
    ASSERT_TRUE(p.save(nullptr));
    // The unusual mode 0777 lets the test check later that a completed save keeps the old file's
    // access rights.
    ASSERT_EQ(::chmod(defaultPath().c_str(), 0777), 0);
    const std::string before = testkit::readFile(defaultPath());

    bool existed = false;
    // The added scanner makes the new text longer than the old file, so a save limited to the old
    // length cannot complete.
    p.add_scanner("another", existed);
    {
        FileSizeLimit limit(before.size());
        EXPECT_FALSE(p.save(nullptr));
    }
    EXPECT_EQ(testkit::readFile(defaultPath()), before) << "the old profile survives";
    std::vector<std::string> left;
    // Listing the folder checks that a failed save removes any temporary file it made next to the
    // profile.
    ASSERT_TRUE(helper::enum_directory(helper::get_file_directory(defaultPath().c_str()).c_str(),
                                       left, false));
    EXPECT_EQ(left, std::vector<std::string>{defaultPath()}) << "no temporary file stays";

    ASSERT_TRUE(p.save(nullptr));
    EXPECT_NE(testkit::readFile(defaultPath()), before);
    struct stat st;
    ASSERT_EQ(::stat(defaultPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0777u) << "the file keeps its access rights";

    ASSERT_TRUE(testkit::writeFile(tmp.file("plain"), "x"));
    // A regular file in place of a parent folder must make save fail instead of being replaced.
    EXPECT_FALSE(p.save(tmp.file("plain/sub/x.conf").c_str()));
    EXPECT_FALSE(p.save(tmp.path().c_str())) << "a folder is not replaced";
}

// The profile's folder is shared by every user and sticky: a user who does
// not own the file cannot rename a new one over it, so the file is rewritten
// in place, never through a link.
TEST_F(ProfileFile, AnotherUserRewritesTheSharedFileInPlace)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as a second user needs root";
    const std::string shared = helper::get_file_directory(defaultPath().c_str());
    // The temporary folder must be traversable by the second user, who otherwise could not reach
    // the shared folder below it.
    ASSERT_EQ(::chmod(tmp.path().c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
    // Mode 01777 makes the folder writable by all and sticky, so the second user cannot rename a
    // file over the root-owned profile.
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    // Writable by the second user too, so a followed link would show.
    const std::string victim = tmp.file("victim");
    ASSERT_TRUE(testkit::writeFile(victim, "root's own file\n"));
    ASSERT_EQ(::chmod(victim.c_str(), 0666), 0);

    // Shorter than the known profile: the rewritten file must be cut.
    vemo::profile smaller(defaultPath());
    smaller.config.save_directory = "/home/bob/scans";
    // The expected text is produced by a root save to a separate file, then compared with the file
    // the second user rewrote.
    ASSERT_TRUE(smaller.save(tmp.file("expected.conf").c_str()));
    const std::string expected = testkit::readFile(tmp.file("expected.conf"));

    struct Case {
        const char* what;
        bool link;
        bool saved;
    };
    const Case cases[] = {{"the profile of another user", false, true},
                          {"a link of another user", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink(defaultPath().c_str());
        if (c.link) {
            ASSERT_EQ(::symlink(victim.c_str(), defaultPath().c_str()), 0);
        } else {
            ASSERT_TRUE(knownProfile(defaultPath()).save(nullptr));
            ASSERT_EQ(::chmod(defaultPath().c_str(), 0777), 0);
        }
        struct stat before;
        // lstat inspects the link itself, so an unchanged inode and owner show that the link was
        // neither replaced nor followed.
        ASSERT_EQ(::lstat(defaultPath().c_str(), &before), 0);

        // Exit status 1 for the link case means save reported failure after the user switch
        // succeeded, and victim stays unchanged.
        EXPECT_EQ(saveAsNobody([&] { return smaller.save(nullptr); }), c.saved ? 0 : 1);

        struct stat after;
        ASSERT_EQ(::lstat(defaultPath().c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "the same file";
        EXPECT_EQ(after.st_uid, 0u);
        EXPECT_EQ(testkit::readFile(victim), "root's own file\n");
        if (c.saved) {
            // Equality with the shorter expected text shows the rewritten file was truncated, with
            // no tail of the longer old profile.
            EXPECT_EQ(testkit::readFile(defaultPath()), expected);
            EXPECT_EQ(after.st_mode & 07777, 0777u);
        }
        std::vector<std::string> left;
        ASSERT_TRUE(helper::enum_directory(shared.c_str(), left, false));
        EXPECT_EQ(left, std::vector<std::string>{defaultPath()}) << "no temporary file stays";
    }
}

// A rewrite in place that fails half-way (a full disk) leaves the old
// profile, not the start of the new one. The folder is closed to the second
// user, so no new file can be made beside the profile and it is rewritten in
// place, as in the shared folder.
TEST_F(ProfileFile, AFailedRewriteInPlaceKeepsTheOldBytes)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as a second user needs root";
    const std::string shared = helper::get_file_directory(defaultPath().c_str());
    ASSERT_EQ(::chmod(tmp.path().c_str(), 0755), 0);
    // The folder is owned by root with mode 0755, so the second user cannot create files in it,
    // while the profile's mode 0777 still lets that user write it.
    ASSERT_EQ(::mkdir(shared.c_str(), 0755), 0);

    vemo::profile smaller(defaultPath());
    ASSERT_TRUE(smaller.save(nullptr));
    ASSERT_EQ(::chmod(defaultPath().c_str(), 0777), 0);
    const std::string before = testkit::readFile(defaultPath());
    vemo::profile larger = knownProfile(defaultPath());

    EXPECT_EQ(saveAsNobody([&] {
                  // The limit is set inside the child, so only the second user's save is capped at
                  // the old file's length.
                  FileSizeLimit limit(before.size());
                  return larger.save(nullptr);
              }),
              1)
        << "the save fails";
    EXPECT_EQ(testkit::readFile(defaultPath()), before) << "the old profile stays whole";
    std::vector<std::string> left;
    ASSERT_TRUE(helper::enum_directory(shared.c_str(), left, false));
    EXPECT_EQ(left, std::vector<std::string>{defaultPath()}) << "no temporary file stays";
}

TEST(ProfileModel, ScannersAndPresets)
{
    vemo::scanner s;
    // The duplicate "A" shows that lookups return the first match.
    for (const char* name : {"A", "B", "A"}) {
        auto preset = std::make_shared<vemo::policy>();
        preset->name = name;
        s.policys.push_back(preset);
    }
    EXPECT_EQ(s.get_policy_index("A"), 0);
    EXPECT_EQ(s.get_policy_index("B"), 1);
    // Lookups are case-sensitive: "a" does not find "A".
    EXPECT_EQ(s.get_policy_index("a"), -1);
    EXPECT_EQ(s.get_policy("B"), s.policys[1]);
    EXPECT_FALSE(s.get_policy("missing"));
    EXPECT_FALSE(s.remove_policy(3));
    EXPECT_FALSE(s.remove_policy(-1));
    EXPECT_FALSE(s.remove_policy("missing"));
    EXPECT_TRUE(s.remove_policy("B"));
    EXPECT_EQ(s.policys.size(), 2u);
    EXPECT_TRUE(s.remove_policy(0));
    // After "B" and then index 0 are removed, only the second "A" remains, now at index 0.
    EXPECT_EQ(s.get_policy_index("A"), 0);

    auto first = std::make_shared<vemo::policy>();
    // set_lastpolicy returns the previous last preset: null on the first call, then the preset set
    // before.
    EXPECT_FALSE(s.set_lastpolicy(first));
    EXPECT_EQ(s.set_lastpolicy(nullptr), first);

    vemo::scanner copy(s);
    EXPECT_EQ(copy.policys[0], s.policys[0]) << "presets are shared";
    s.last = first;
    copy = s;
    // Assignment leaves last empty in the target, even though the source has one.
    EXPECT_FALSE(copy.last);

    vemo::policy_ptr def = vemo::scanner::get_def_policy(vemo::policy_default);
    ASSERT_TRUE(def);
    EXPECT_EQ(def->dpi, 300);
    EXPECT_EQ(def->name, "");
    vemo::policy_ptr doc = vemo::scanner::get_def_policy(vemo::policy_document);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->color, vemo::color_gray);
    EXPECT_EQ(doc->image, vemo::image_pdf);
    EXPECT_EQ(doc->dpi, 200);
    EXPECT_EQ(doc->quality, 0);
    EXPECT_TRUE(doc->is_mulitdocument());
    // A type value of 7 outside the known preset types yields no preset.
    EXPECT_FALSE(vemo::scanner::get_def_policy(static_cast<vemo::vemo_policy_type>(7)));
}

TEST_F(ProfileFile, ProfileEntries)
{
    vemo::profile p(defaultPath());
    bool existed = true;
    vemo::scanner_ptr a = p.add_scanner("A", existed);
    EXPECT_FALSE(existed);
    ASSERT_TRUE(a->last);
    EXPECT_EQ(a->last->dpi, 300);
    // Adding an existing name returns the same entry and sets existed to true.
    EXPECT_EQ(p.add_scanner("A", existed), a);
    EXPECT_TRUE(existed);
    EXPECT_FALSE(testkit::fileExists(defaultPath())) << "adding does not write the file";
    p.add_scanner("B", existed);
    EXPECT_EQ(p.get_scanner("B"), p.scanners[1]);
    EXPECT_FALSE(p.get_scanner("b"));

    vemo::profile copy(p);
    // Copying a profile shares the scanner entries but not the list, so removing one from p leaves
    // the copy with two.
    EXPECT_EQ(copy.scanners[0], a) << "entries are shared";
    p.remove_scanner("A");
    EXPECT_EQ(p.scanners.size(), 1u);
    EXPECT_EQ(copy.scanners.size(), 2u);

    // From -4 the first call returns 1 and the next returns 2, and the reload below finds 2, so
    // the value is written to the default file.
    p.policy_index = -4;
    EXPECT_EQ(p.get_policy_index(), 1);
    EXPECT_EQ(p.get_policy_index(), 2);
    vemo::profile saved(defaultPath());
    ASSERT_TRUE(saved.load(nullptr));
    EXPECT_EQ(saved.policy_index, 2);

    p.empty();
    EXPECT_TRUE(p.scanners.empty());
    EXPECT_EQ(vemo::profile::get_default_profile(),
              "/opt/vemo/vemo-printer-t580/scan/scanwright.conf");
    EXPECT_EQ(vemo::profile().default_path(), vemo::profile::get_default_profile());
}

TEST(ProfileModel, SizeAndUnitHelpers)
{
    // 300 pixels at 300 dpi is one inch, 25.4 mm, truncated to 25; a dpi of 0 gives 0.
    EXPECT_EQ(vemo::pixel_to_mm(300, 300), 25);
    EXPECT_EQ(vemo::pixel_to_mm(300, 0), 0);
    // The expected value is computed in long long and then cast, showing the result is not
    // computed in plain int arithmetic.
    EXPECT_EQ(vemo::pixel_to_mm(INT_MAX, 1), static_cast<int>(INT_MAX * 254LL / 10));
    EXPECT_EQ(vemo::mm_to_pixel(210, 300), 2480);
    // 297 mm at 200 dpi is 2338.58 pixels, and the expected 2338 shows truncation rather than
    // rounding.
    EXPECT_EQ(vemo::mm_to_pixel(297, 200), 2338);

    struct Case {
        long long bytes;
        const char* text;
    };
    // Below 1024 the count is printed as whole bytes; above that it uses two decimals, truncated,
    // so 1048575 bytes (1023.999 KB) gives "1023.99KB", not "1024.00KB".
    const Case sizes[] = {
        {0, "0Byte"},
        {1023, "1023Byte"},
        {1024, "1.00KB"},
        {1536, "1.50KB"},
        {(1LL << 20) - 1, "1023.99KB"},
        {5LL << 20, "5.00MB"},
        {(3LL << 30) + (1LL << 29), "3.50GB"},
        {(1LL << 40) * 2 + (1LL << 40) / 4, "2.25TB"},
    };
    for (const Case& c : sizes)
        EXPECT_EQ(vemo::bytes_to_string(c.bytes), c.text) << c.bytes;

    struct Paper {
        int unit;
        const char* width;
        const char* height;
        long mmWidth;
        long mmHeight;
    };
    // Millimetres are truncated: 8.5 in is 215.9 mm, giving 215. An unknown unit 7, or a width too
    // large to convert, leaves both outputs at their starting -1.
    const Paper papers[] = {
        {vemo::unit_mm, "210", "297.9", 210, 297},
        {vemo::unit_cm, "21", "29.7", 210, 297},
        {vemo::unit_inch, "8.5", "11", 215, 279},
        {7, "1", "1", -1, -1},
        {vemo::unit_cm, "1e300", "1", -1, -1},
    };
    for (const Paper& c : papers) {
        vemo::config cfg;
        cfg.paper_unit = c.unit;
        cfg.paper_width = c.width;
        cfg.paper_height = c.height;
        long w = -1, h = -1;
        cfg.get_paper_mm(w, h);
        EXPECT_EQ(w, c.mmWidth) << c.width;
        EXPECT_EQ(h, c.mmHeight) << c.height;
    }
}

// Sets or unsets HOME for one scope.
class HomeVariable {
public:
    explicit HomeVariable(const char* value)
    {
        // The old value, if any, is saved so the destructor can restore it or unset HOME again.
        if (const char* old = std::getenv("HOME"))
            m_old = old, m_had = true;
        if (value)
            ::setenv("HOME", value, 1);
        else
            ::unsetenv("HOME");
    }
    ~HomeVariable()
    {
        if (m_had)
            ::setenv("HOME", m_old.c_str(), 1);
        else
            ::unsetenv("HOME");
    }

private:
    std::string m_old;
    bool m_had = false;
};

TEST(ProfileModel, DefaultSaveFolder)
{
    const struct passwd* me = ::getpwuid(::getuid());
    ASSERT_TRUE(me && me->pw_dir);
    // The expected folder when HOME is unset or empty comes from the password database entry of
    // the real user.
    const std::string fromDatabase = helper::combine_path_file(me->pw_dir, "vemoScan");
    struct Case {
        const char* home;
        std::string expected;
    };
    // A trailing slash in HOME yields no doubled separator, and an empty HOME is treated like an
    // unset one.
    const Case cases[] = {
        {"/home/a", "/home/a/vemoScan"},
        {"/home/a/", "/home/a/vemoScan"},
        {nullptr, fromDatabase},
        {"", fromDatabase},
    };
    for (const Case& c : cases) {
        HomeVariable home(c.home);
        EXPECT_EQ(vemo::get_default_vemo_scan_doucments_directory(), c.expected)
            << (c.home ? c.home : "(unset)");
        EXPECT_EQ(vemo::config().save_directory, c.expected);
    }

    vemo::profile p("/nonexistent/x.conf");
    p.config.save_directory = "/data/scans";
    // Image names are the save folder, "Vemo_", a fourteen-digit stamp and the extension of the
    // image type.
    EXPECT_TRUE(std::regex_match(p.get_default_img(vemo::image_ofd),
                                 std::regex("/data/scans/Vemo_[0-9]{14}\\.ofd")));
    HomeVariable home("/home/b");
    // With the save folder empty, the image path falls back to the vemoScan folder under HOME.
    p.config.save_directory.clear();
    EXPECT_TRUE(std::regex_match(p.get_default_img(vemo::image_jpg),
                                 std::regex("/home/b/vemoScan/Vemo_[0-9]{14}\\.jpg")));
}

} // namespace
