// Reading tags from a device that fails: each kind's reader and presence probe, under every
// read and seek of theirs failing in turn or a read coming back short, report the error; they
// never answer "no tag", nor a list short of the tag's fields.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/fault_plan.h"
#include "tags/tag_apev2.h"
#include "tags/tag_file_support.h"
#include "tags/tag_id3v1.h"
#include "tags/tag_id3v2.h"
#include "tags/tag_support.h"

namespace {

using platform::FaultCall;
using platform::FaultMode;
using tagtest::Dump;

// Faults count from 1, so nth 1 hits the first call of that kind. The test also passes nth 0 for
// its clean pass, where no call is meant to fail and the calls are just counted.
platform::FaultPlan Plan(FaultCall call, uint64_t nth, FaultMode mode) {
    platform::FaultPlan plan;
    plan.call = call;
    plan.nth = nth;
    plan.mode = mode;
    return plan;
}

TEST(TagReadFaults, AFailedReadIsAnErrorNeverNoTag) {
    tagtest::Scratch file(tagtest::Audio());
    // One file carries all three tag kinds: the APEv2 save, the ID3v2.4 save, and v1=2, which
    // makes mutagen create an ID3v1 tag as well.
    tagtest::Python(R"(
import mutagen.apev2
a = mutagen.apev2.APEv2(); a["Artist"] = "Ape artist"; a["Year"] = "1999"; a.save(path)
t = id3.ID3(); t.add(id3.TALB(encoding=1, text="Album")); t.add(id3.PRIV(owner="me", data=b"p" * 2000))
t.add(id3.COMM(encoding=0, lang="eng", desc="", text="Note")); t.save(path, v2_version=4, v1=2)
)",
                    file.Path());
    XFile handle;
    ASSERT_TRUE(file.Open(handle));
    TagAPEv2 ape(handle.handle);
    TagID3v2 id3v2(handle.handle);
    TagID3v1 id3v1(handle.handle);
    // Reading goes through the BaseTag pointer, but the probes differ in name and arguments, so
    // each is wrapped in a lambda of one shape.
    struct Kind {
        const char* name;
        BaseTag* tag;
        std::function<TagProbe()> probe;
    } kinds[] = {
        {"APE", &ape, [&] { return ape.Probe(); }},
        {"ID3v2", &id3v2, [&] { uint32_t size = 0; return id3v2.ProbeHeader(&size); }},
        {"ID3v1", &id3v1, [&] { return id3v1.Probe(); }},
    };
    for (const Kind& kind : kinds) {
        for (bool probing : {false, true}) {
            // Filled by the read pass and left empty when probing. It is the reference the faulted
            // reads are compared with.
            XFieldList clean;
            platform::ArmFaultPlan(Plan(FaultCall::kRead, 0, FaultMode::kOnce));
            const bool found = probing ? kind.probe() == TagProbe::kPresent : kind.tag->Read(&clean, true);
            platform::DisarmFaultPlan();
            // An ASSERT, because the call counts and the reference list mean nothing if the
            // undisturbed pass finds no tag.
            ASSERT_TRUE(found) << kind.name;
            // Slot 0 holds the reads and slot 1 the seeks, which is why the loop below indexes
            // with call == kSeek.
            const uint64_t calls[] = {platform::FaultCallsSeen(FaultCall::kRead), platform::FaultCallsSeen(FaultCall::kSeek)};
            for (FaultCall call : {FaultCall::kRead, FaultCall::kSeek}) {
                for (FaultMode mode : {FaultMode::kOnce, FaultMode::kShort}) {
                    if (mode == FaultMode::kShort && call != FaultCall::kRead) continue;
                    // With 3 reads and 2 seeks counted, this makes 8 runs: 3 failing reads, 3
                    // short reads and 2 failing seeks.
                    for (uint64_t nth = 1; nth <= calls[call == FaultCall::kSeek]; ++nth) {
                        SCOPED_TRACE(std::string(kind.name) + (probing ? " probe" : " read") + ", call " +
                                     std::to_string(nth) + (call == FaultCall::kSeek ? " (seek)" : " (read)") +
                                     (mode == FaultMode::kShort ? " short" : " fails"));
                        XFieldList out;
                        platform::ArmFaultPlan(Plan(call, nth, mode));
                        if (probing) {
                            EXPECT_EQ(kind.probe(), TagProbe::kReadFailed);
                        } else if (kind.tag->Read(&out, true)) {
                            // Read may answer false, which passes, or true if it still delivers
                            // the full tag. What fails the test is true with a list that differs
                            // from the clean one.
                            EXPECT_EQ(Dump(out), Dump(clean)) << "a read that failed gave a different tag";
                        }
                        platform::DisarmFaultPlan();
                    }
                }
            }
        }
    }
}

}  // namespace
