#include "RenderDriver.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "FrameScaler.h"
#include "FrameSink.h"
#include "Interrupt.h"
#include "MemoryBudget.h"
#include "Plasma.h"
#include "Processors.h"
#include "Progress.h"
#include "Synthesis.h"
#include "TableLimit.h"

namespace {

constexpr const char* Program = "tarnwave-render";

std::int16_t PhaseOf(const RenderRequest& request, std::int64_t frame)
{
    return static_cast<std::int16_t>(request.by_phase ? request.phase : frame % PhaseCount);
}

std::vector<std::int16_t> PhasesOf(const RenderRequest& request)
{
    if (request.by_phase) return {request.phase};
    // A run of frames passes through every frame before its first.
    std::vector<std::int16_t> phases;
    for (std::int64_t frame = 1; frame <= request.last && frame <= PhaseCount; ++frame)
        phases.push_back(PhaseOf(request, frame));
    return phases;
}

struct FrameFailure {
    std::int64_t frame;
    std::string what;
};

// A run reaches frame `first` only through frames 1 .. first-1, so the
// first of those that fails is the run's failure. Their phases repeat after
// 723 frames, and only rows the proof leaves open are made.
std::optional<FrameFailure> FailureBefore(const Plasma& plasma, const RenderRequest& request)
{
    std::vector<std::uint8_t> row(static_cast<std::size_t>(request.width));
    for (std::int64_t frame = 1; frame < request.first && frame <= PhaseCount; ++frame) {
        try {
            CheckFrame(plasma, static_cast<std::int16_t>(frame % PhaseCount), request.width, request.height,
                       row.data());
        } catch (const std::exception& error) {
            return FrameFailure{frame, error.what()};
        }
    }
    return std::nullopt;
}

int Fails(const RenderRequest& request, const Plasma& plasma, const std::string& which, const std::string& what)
{
    std::string advice = TableLimitAdvice(plasma, request.width, request.height, PhasesOf(request),
                                          request.by_phase ? std::optional(request.phase) : std::nullopt);
    std::cerr << Program << ": " << which << ": " << what << (advice.empty() ? "" : "; ") << advice << "\n";
    return 1;
}

// One frame on its way: made and encoded by a worker, then taken in turn.
struct Slot {
    enum class State { Free, Taken, Done } state = State::Free;
    Bytes encoded;
    std::optional<std::string> unmade; // why synthesis failed
    std::exception_ptr error;          // what else went wrong
};

// Workers take runs of frames in order, a run's frames into the slots
// their numbers pick, once those slots' last frames have gone out: so no
// frame runs further ahead of the output than the slots allow. A run is
// one frame unless the sink's encoders take several in a row.
class Workers {
public:
    Workers(const RenderRequest& request, const Plasma& plasma, const FrameSink& sink, int jobs)
        : request_(request), run_(sink.FramesPerRun()), slots_(static_cast<std::size_t>(SlotsFor(jobs, run_))),
          first_(request.by_phase ? 0 : request.first), next_(first_), last_(request.by_phase ? 0 : request.last)
    {
        const auto frame_pixels = static_cast<std::size_t>(request.width) * static_cast<std::size_t>(request.height);
        const auto image_pixels =
            static_cast<std::size_t>(request.output_width) * static_cast<std::size_t>(request.output_height);
        for (int i = 0; i < jobs; ++i) {
            Job job;
            job.encoder = sink.MakeEncoder();
            job.synthesis = std::make_unique<FrameSynthesis>(plasma, request.width, request.height);
            // Left uninitialised: every pixel is written before it is read.
            job.frame.reset(new std::uint8_t[frame_pixels]);
            if (request.Scaled()) job.image.reset(new std::uint8_t[image_pixels]);
            jobs_.push_back(std::move(job));
        }
        if (request.Scaled())
            scaler_.emplace(request.width, request.height, request.output_width, request.output_height,
                            request.picture);
        // Only the thread that writes files takes the signals that stop a
        // render: the threads started here inherit them held off.
        const interrupt::Deferred quiet;
        threads_.reserve(jobs_.size());
        std::string why;
        for (auto& job : jobs_) {
            try {
                threads_.emplace_back([this, &job] { Work(job); });
            } catch (const std::exception& error) { // a process or memory limit
                why = error.what();
                break;
            }
        }
        // Those started share the frames among them; with none, the
        // writer's thread makes each frame as it comes to it.
        if (threads_.size() < jobs_.size())
            std::cerr << Program << ": " << threads_.size() << " of " << jobs_.size() << " threads could be started ("
                      << why << "); the render goes on with " << (threads_.empty() ? "its own alone" : "those") << "\n";
    }
    ~Workers() { Stop(); }
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    // Slots for this many workers: each frame's two, so that a worker can
    // make its next frame while the last waits to go out; for runs, a run
    // a worker and one run more, as a run's encodings are far smaller than
    // its frames.
    static std::int64_t SlotsFor(std::int64_t jobs, int run) { return run > 1 ? (jobs + 1) * run : 2 * jobs; }

    // Frame `frame`'s slot once its worker is done with it.
    Slot& Wait(std::int64_t frame)
    {
        Slot& slot = SlotOf(frame);
        if (threads_.empty()) { // in frame order, so through one encoder, as a worker's runs
            Make(jobs_.front(), frame, slot);
            return slot;
        }
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return slot.state == Slot::State::Done; });
        return slot;
    }
    void Release(std::int64_t frame)
    {
        {
            const std::lock_guard lock(mutex_);
            SlotOf(frame).state = Slot::State::Free;
        }
        changed_.notify_all();
    }

private:
    void Stop()
    {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        for (auto& thread : threads_) thread.join();
    }

    struct Job {
        std::unique_ptr<FrameEncoder> encoder;
        std::unique_ptr<FrameSynthesis> synthesis; // made once: its tables serve every frame
        std::unique_ptr<std::uint8_t[]> frame, image;
    };

    Slot& SlotOf(std::int64_t frame) { return slots_[static_cast<std::size_t>(frame - first_) % slots_.size()]; }
    std::int64_t EndOfRun(std::int64_t start) const { return std::min(start + run_ - 1, last_); }
    bool RunFree(std::int64_t start)
    {
        for (std::int64_t frame = start; frame <= EndOfRun(start); ++frame)
            if (SlotOf(frame).state != Slot::State::Free) return false;
        return true;
    }

    void Work(Job& job)
    {
        for (;;) {
            std::int64_t start = 0, end = 0;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return stopping_ || next_ > last_ || RunFree(next_); });
                if (stopping_ || next_ > last_) return;
                start = next_;
                end = EndOfRun(start);
                next_ = end + 1;
                for (std::int64_t frame = start; frame <= end; ++frame) SlotOf(frame).state = Slot::State::Taken;
            }
            for (std::int64_t frame = start; frame <= end; ++frame) {
                Make(job, frame, SlotOf(frame));
                {
                    const std::lock_guard lock(mutex_);
                    SlotOf(frame).state = Slot::State::Done;
                }
                changed_.notify_all();
            }
        }
    }

    void Make(Job& job, std::int64_t frame, Slot& slot)
    {
        slot.unmade.reset();
        slot.error = nullptr;
        try {
            job.synthesis->Frame(PhaseOf(request_, frame), job.frame.get());
        } catch (const std::exception& error) {
            slot.unmade = error.what();
            return;
        }
        try {
            const std::uint8_t* image = job.frame.get();
            if (scaler_) {
                scaler_->Draw(job.frame.get(), job.image.get());
                image = job.image.get();
            }
            job.encoder->Encode(frame, image, slot.encoded);
        } catch (...) {
            slot.error = std::current_exception();
        }
    }

    const RenderRequest& request_;
    int run_;
    std::optional<FrameScaler> scaler_;
    std::vector<Job> jobs_;
    std::vector<Slot> slots_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::int64_t first_, next_, last_;
    bool stopping_ = false;
    std::vector<std::thread> threads_; // last: they go first
};

// The libraries' code and data, and what the program has before a frame.
constexpr std::uint64_t Libraries = std::uint64_t{64} << 20;

// What a render takes on this many jobs: its resident memory and its
// address space.
struct Need {
    std::uint64_t resident, address_space;
};
Need NeedOf(const RenderRequest& request, const MemoryUse& use, std::int64_t jobs)
{
    const double pixels = static_cast<double>(request.output_width) * request.output_height;
    const double frame_pixels = static_cast<double>(request.width) * request.height;
    const double resident = static_cast<double>(Libraries) + pixels * (use.fixed + use.per_job * jobs) +
                            frame_pixels * use.per_frame * static_cast<double>(request.FrameCount());
    const double address = resident + static_cast<double>(jobs) * static_cast<double>(use.address_per_job);
    return {static_cast<std::uint64_t>(resident), static_cast<std::uint64_t>(address)};
}

bool Fits(const Need& need, const MemoryRoom& room)
{
    return need.resident <= room.resident && (!room.address_space || need.address_space <= room.address_space);
}

std::string PictureOf(const RenderRequest& request)
{
    return std::to_string(request.output_width) + "x" + std::to_string(request.output_height) + " " +
           std::string(FormatOf(request.format).name);
}

// As many jobs as asked for, or one a processor, no more than fit the
// memory this process may use; none fitting, the render is refused before
// anything is made.
int JobsFor(const RenderRequest& request, const MemoryRoom& room)
{
    const std::int64_t asked = request.jobs > 0 ? request.jobs : DefaultJobs();
    const MemoryUse use = MemoryUseOf(request.format);
    std::int64_t jobs = std::min<std::int64_t>(asked, request.FrameCount());
    if (const Need one = NeedOf(request, use, 1); !Fits(one, room)) {
        const bool resident = one.resident > room.resident;
        throw std::runtime_error("a " + PictureOf(request) + " render takes about " +
                                 BytesInWords(resident ? one.resident : one.address_space) +
                                 (resident ? "" : " of address space") + " on one job, more than the " +
                                 BytesInWords(resident ? room.resident : room.address_space) +
                                 " this process may use (" + (resident ? room.resident_why : room.address_space_why) +
                                 "); make a smaller picture or fewer frames" +
                                 (resident && !request.memory && room.resident_why.find("cgroup") == std::string::npos
                                      ? ", or give --memory more"
                                      : ""));
    }
    bool address_bound = false;
    for (; jobs > 1; --jobs) {
        const Need need = NeedOf(request, use, jobs);
        if (Fits(need, room)) break;
        address_bound = need.resident <= room.resident;
    }
    if (request.jobs > jobs && jobs < request.FrameCount())
        std::cerr << Program << ": " << jobs << " of the " << request.jobs
                  << " jobs fit the memory this process may use ("
                  << (address_bound ? BytesInWords(room.address_space) + " of address space, " + room.address_space_why
                                    : BytesInWords(room.resident) + ", " + room.resident_why)
                  << "); the render goes on with " << jobs << "\n";
    return static_cast<int>(jobs);
}

} // namespace

int DefaultJobs()
{
    return ProcessorsForThisProcess();
}

int Render(const RenderRequest& request)
{
    const Plasma plasma;
    if (!request.by_phase)
        if (const auto failure = FailureBefore(plasma, request))
            return Fails(request, plasma, "frame " + std::to_string(failure->frame), failure->what);

    // The jobs chosen before the output is opened: the sink's own encoder
    // may run on threads of the same number (x264).
    CheckFrameSink(request);
    RenderRequest budgeted = request;
    budgeted.jobs = JobsFor(request, MemoryForThisProcess(request.memory));
    // Opened only now that the command line has been read in full, so a bad
    // command line leaves no file behind.
    const std::unique_ptr<FrameSink> sink = MakeFrameSink(budgeted, plasma);
    Progress progress(request.FrameCount(), request.FrameCount() > 1 && request.output != "-");
    const int run = sink->FramesPerRun();
    const std::int64_t runs = (request.FrameCount() + run - 1) / run;
    Workers workers(budgeted, plasma, *sink, static_cast<int>(std::min<std::int64_t>(budgeted.jobs, runs)));

    const std::int64_t first = request.by_phase ? 0 : request.first;
    const std::int64_t last = request.by_phase ? 0 : request.last;
    try {
        for (std::int64_t frame = first; frame <= last; ++frame) {
            Slot& slot = workers.Wait(frame);
            if (slot.unmade) {
                progress.Clear();
                sink->Stop();
                return Fails(request, plasma,
                             request.by_phase ? "phase " + std::to_string(request.phase)
                                              : "frame " + std::to_string(frame),
                             *slot.unmade);
            }
            if (slot.error) std::rethrow_exception(slot.error);
            sink->Add(frame, slot.encoded);
            workers.Release(frame);
            progress.FrameDone();
        }
    } catch (...) {
        progress.Clear(); // the error that follows gets a line of its own
        throw;
    }
    progress.End();
    sink->Finish();
    return 0;
}
