#include "platform/Audio.h"
#include "platform/Internal.h"
#include "platform/Mixer.h"

#include <QFile>

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace plat {

namespace {

// The stream is given up after this long without anything to play, so an
// idle game holds no device and the next sound goes to whatever output is
// the default by then.
constexpr double kIdleSeconds = 3.0;
// What the server keeps buffered ahead: short, so a sound starts soon
// after the click.
constexpr double kBufferSeconds = 0.05;
// What a new stream is first given, silent, for the server to start it on
// (PipeWire's usual cycle): nothing starts before the server reads the
// stream, as one it never reads (a hung server, a stream the session manager
// has not linked) would hold its sounds until they were late. The stream
// starts with no more than that, so a sound follows it closely even on an
// output that keeps a long buffer (a network sink).
constexpr double kLeadSeconds = 0.025;

// Sounds and notes through one PulseAudio stream of the game's own. Every
// call to the server runs on the threaded main loop's thread and none of
// them waits: the game's thread only hands over to the mixer and wakes that
// thread. What cannot be delivered (no server, no output, an output unplugged
// while playing) is dropped; the next sound tries again from the start, so
// an output or a server that comes back is used.
class PulseAudio : public Audio {
public:
    PulseAudio(std::string server, std::shared_ptr<Mixer> mixer)
        : server_(std::move(server)), mixer_(mixer ? std::move(mixer) : std::make_shared<Mixer>())
    {
    }
    ~PulseAudio() override
    {
        if (!loop_)
            return;
        // Joins the loop's thread; from here on this thread alone touches
        // the connection.
        pa_threaded_mainloop_stop(loop_);
        closeStream();
        closeContext();
        freeLoop();
    }

    void playSound(const Sound& sound) override
    {
        const auto* qs = dynamic_cast<const detail::QtSound*>(&sound);
        if (!qs)
            return;
        auto [at, added] = clips_.try_emplace(qs->path());
        if (added) {
            QFile file(qs->path());
            std::optional<Clip> clip;
            if (file.open(QIODevice::ReadOnly)) {
                const QByteArray bytes = file.readAll();
                clip = decodeWav(std::string(bytes.constData(), std::size_t(bytes.size())), Mixer::kRate);
            }
            if (clip)
                at->second = std::make_shared<const Clip>(std::move(*clip));
            else
                std::fprintf(stderr, "tavri: the sound %d cannot be read\n", sound.number());
        }
        if (!at->second || !start())
            return;
        mixer_->play(at->second);
        wake();
    }

    void playNote(int instrument, int note, int velocity) override
    {
        if (!start())
            return;
        mixer_->playNote(instrument, note, velocity);
        wake();
    }

private:
    // The main loop and its wake-up, made at the first sound; false when
    // they cannot be had.
    bool start()
    {
        if (loop_)
            return true;
        if (failed_)
            return false;
        wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        loop_ = wakeFd_ >= 0 ? pa_threaded_mainloop_new() : nullptr;
        if (loop_) {
            pa_threaded_mainloop_set_name(loop_, "tavri-audio");
            wakeEvent_ = pa_threaded_mainloop_get_api(loop_)->io_new(
                pa_threaded_mainloop_get_api(loop_), wakeFd_, PA_IO_EVENT_INPUT, onWake, this);
        }
        if (!loop_ || !wakeEvent_ || pa_threaded_mainloop_start(loop_) < 0) {
            // For good: nothing is handed over to a loop that does not run.
            say("sounds and notes are silent: no audio thread");
            failed_ = true;
            freeLoop();
            return false;
        }
        return true;
    }

    // The loop (not running, or stopped), its wake-up and the eventfd.
    void freeLoop()
    {
        if (wakeEvent_)
            pa_threaded_mainloop_get_api(loop_)->io_free(wakeEvent_);
        if (loop_)
            pa_threaded_mainloop_free(loop_);
        if (wakeFd_ >= 0)
            ::close(wakeFd_);
        wakeEvent_ = nullptr;
        loop_ = nullptr;
        wakeFd_ = -1;
    }

    // The game's side: never blocks (a full counter is awake already).
    void wake()
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto n = ::write(wakeFd_, &one, sizeof one);
    }

    // Once a run: what went wrong first.
    void say(const std::string& what)
    {
        if (!said_.exchange(true))
            std::fprintf(stderr, "tavri: %s\n", what.c_str());
    }

    // ---- The loop's thread from here on ----

    static void onWake(pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t, void* self)
    {
        std::uint64_t count;
        [[maybe_unused]] const auto n = ::read(fd, &count, sizeof count);
        static_cast<PulseAudio*>(self)->deliver();
    }

    // Something waits to be played: connect what is missing.
    void deliver()
    {
        if (!context_) {
            openContext();
            return; // the stream follows once the context is ready
        }
        if (pa_context_get_state(context_) == PA_CONTEXT_READY && !stream_)
            openStream();
    }

    void openContext()
    {
        pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_);
        pa_proplist* props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Tavri");
        pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "tavri");
        context_ = pa_context_new_with_proplist(api, "Tavri", props);
        pa_proplist_free(props);
        if (!context_) {
            giveUp("no sound server");
            return;
        }
        pa_context_set_state_callback(context_, onContextState, this);
        if (pa_context_connect(context_, server_.empty() ? nullptr : server_.c_str(), PA_CONTEXT_NOAUTOSPAWN,
                               nullptr) < 0)
            giveUp(pa_strerror(pa_context_errno(context_)));
    }

    static void onContextState(pa_context* c, void* self)
    {
        auto* audio = static_cast<PulseAudio*>(self);
        switch (pa_context_get_state(c)) {
        case PA_CONTEXT_READY:
            audio->connected_ = true;
            audio->openStream();
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            audio->giveUp(pa_strerror(pa_context_errno(c)));
            break;
        default:
            break;
        }
    }

    void openStream()
    {
        if (stream_)
            return;
        const pa_sample_spec format{PA_SAMPLE_FLOAT32NE, std::uint32_t(Mixer::kRate), Mixer::kChannels};
        pa_proplist* props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "game");
        stream_ = pa_stream_new_with_proplist(context_, "Sounds", &format, nullptr, props);
        pa_proplist_free(props);
        if (!stream_) {
            dropStream(pa_strerror(pa_context_errno(context_)));
            return;
        }
        pa_stream_set_state_callback(stream_, onStreamState, this);
        pa_stream_set_write_callback(stream_, onWritable, this);
        pa_stream_set_moved_callback(stream_, onMoved, this);
        const auto bytes = std::uint32_t(pa_usec_to_bytes(pa_usec_t(kBufferSeconds * 1e6), &format));
        // A stream that has run dry plays on once a lead's worth has come,
        // from where it ran dry: a server told to play on regardless reads on
        // in silence (PulseAudio past what was written, PipeWire below a
        // request's worth) and skips as much of what comes next, the start of
        // a sound or a note.
        const auto lead = std::uint32_t(pa_usec_to_bytes(pa_usec_t(kLeadSeconds * 1e6), &format));
        const pa_buffer_attr attr{std::uint32_t(-1), bytes, lead, std::uint32_t(-1), std::uint32_t(-1)};
        idleFrames_ = 0;
        unasked_ = 0;
        sounding_ = false;
        started_.reset();
        read_ = false;
        readBy_.reset();
        // No device named: the server's default output, as it is now.
        if (pa_stream_connect_playback(stream_, nullptr, &attr, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr) < 0)
            dropStream(pa_strerror(pa_context_errno(context_)));
    }

    static void onStreamState(pa_stream* s, void* self)
    {
        auto* audio = static_cast<PulseAudio*>(self);
        const pa_stream_state_t state = pa_stream_get_state(s);
        // The output went away under it (unplugged, unloaded, killed).
        if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED)
            audio->dropStream(pa_strerror(pa_context_errno(pa_stream_get_context(s))));
    }

    static void onWritable(pa_stream* s, std::size_t bytes, void* self)
    {
        static_cast<PulseAudio*>(self)->write(s, bytes);
    }

    // Moved to another output (the one it was on went away, or another
    // became the default), the stream may have lost what it held without
    // the server asking for more: all it counts as asked for is written, so
    // that it reads, and asks, again.
    static void onMoved(pa_stream* s, void* self)
    {
        auto* audio = static_cast<PulseAudio*>(self);
        if (audio->read_)
            audio->write(s, pa_stream_writable_size(s), true);
    }

    void write(pa_stream* s, std::size_t bytes, bool all = false)
    {
        const std::size_t frameBytes = sizeof(float) * Mixer::kChannels;
        std::size_t frames = bytes / frameBytes;
        if (frames == 0)
            return;
        // What the server still holds unplayed: of all it keeps for the
        // stream, what it does not ask for.
        const std::size_t wanted = frames;
        const pa_buffer_attr* attr = pa_stream_get_buffer_attr(s);
        const std::size_t kept = attr ? attr->tlength / frameBytes : 0;
        const std::size_t unplayed = kept > wanted ? kept - wanted : 0;
        std::optional<double> delay = 0.0;
        Mixer::Held held{0, 0};
        const pa_usec_t now = pa_rtclock_now();
        if (started_ && !all)
            frames = keepAhead(s, wanted, unplayed);
        if (!started_) {
            // The stream's first request: a short lead for the server to
            // start it on, and whether its output holds it unread by nature.
            started_ = now;
            frames = std::min(frames, std::size_t(kLeadSeconds * Mixer::kRate));
            delay.reset();
            if (pa_operation* asked = pa_stream_update_timing_info(s, onTiming, this))
                pa_operation_unref(asked);
        } else if (!read_) {
            // Each request after the first is for what the server read: the
            // stream plays. What the output held ahead of it, as the server
            // told, waited on the output, not on the game.
            read_ = true;
            const pa_usec_t until = std::min(now, readBy_.value_or(*started_));
            if (until > *started_)
                held = {double(now - *started_) / 1e6, double(now - until) / 1e6};
        }
        unasked_ = wanted - frames;
        if (frames == 0) {
            watchStall(unplayed);
            return;
        }
        buffer_.resize(frames * Mixer::kChannels);
        const bool busy = mixer_->mix(buffer_.data(), frames, delay, held);
        // Nothing starts in frames whose delay is not known: they are silent.
        sounding_ = busy && delay;
        if (busy)
            idleFrames_ = 0;
        else
            idleFrames_ += frames;
        pa_stream_write(s, buffer_.data(), frames * frameBytes, nullptr, 0, PA_SEEK_RELATIVE);
        watchStall(unplayed + frames);
        // Once for each spell of skipping, not once a run: each time the
        // output falls behind again after sounds played in time is told.
        if (mixer_->skippingBegan())
            std::fprintf(stderr, "tavri: the sound output could not start sounds within half a second of their "
                                 "click, so they were skipped; the next sounds try again\n");
        if (double(idleFrames_) > kIdleSeconds * Mixer::kRate && !closing_) {
            // Not from inside the stream's own callback: at the loop's next
            // turn.
            closing_ = true;
            pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_);
            const timeval now{};
            api->time_new(api, &now, onIdle, this);
        }
    }

    // How many of the `wanted` frames to write now, the server holding
    // `unplayed`: as many as its output takes at once, with a lead to spare.
    // A server keeps as much as its output's whole latency asks for (a
    // network output's half second); all that waits in it, silence too,
    // would play before a new sound, and late after a hang, as a server that
    // wakes hands what it holds to its output at once. What was written is
    // not written over instead: the mixer would have to mix again what it
    // mixed (the notes' synthesizer cannot go back), and the output may have
    // taken part of it already. How much the output takes at once is learnt,
    // for each output, from what it took while the stream did not run dry;
    // until then, and once it ran dry while something sounded, all that is
    // asked for is written, so that nothing sounds with gaps.
    std::size_t keepAhead(pa_stream* s, std::size_t wanted, std::size_t unplayed)
    {
        const char* device = pa_stream_get_device_name(s);
        if (!device)
            return wanted;
        const std::size_t taken = wanted > unasked_ ? wanted - unasked_ : 0;
        auto known = takes_.find(device);
        if (unplayed > 0 && taken > 0) {
            if (known == takes_.end())
                known = takes_.emplace(device, 0).first;
            known->second = std::max(known->second, taken);
        } else if (unplayed == 0 && sounding_ && known != takes_.end()) {
            takes_.erase(known);
            known = takes_.end();
        }
        if (known == takes_.end())
            return wanted;
        const auto keep = std::max(std::size_t(kBufferSeconds * Mixer::kRate),
                                   known->second + std::size_t(kLeadSeconds * Mixer::kRate));
        return keep > unplayed ? std::min(wanted, keep - unplayed) : 0;
    }

    // While something sounds in a stream the server reads, it asks for more
    // as its output plays what it holds. Where it has not asked by the time
    // the `held` frames would have played and half a second more (it hung,
    // or its output fell that far behind), what it holds would sound late:
    // it is dropped then, while the server cannot read it. Dropped only once
    // it wakes, it would be too late: a server that wakes hands what it
    // holds to its output before it asks the game for more.
    void watchStall(std::size_t held)
    {
        if (!sounding_ || !read_) {
            if (stallTimer_)
                pa_context_rttime_restart(context_, stallTimer_, PA_USEC_INVALID);
            return;
        }
        const pa_usec_t at =
            pa_rtclock_now() + pa_usec_t((double(held) / Mixer::kRate + Mixer::kLateSeconds) * 1e6);
        if (stallTimer_)
            pa_context_rttime_restart(context_, stallTimer_, at);
        else
            stallTimer_ = pa_context_rttime_new(context_, at, onStall, this);
    }

    static void onStall(pa_mainloop_api* api, pa_time_event* event, const timeval*, void* self)
    {
        auto* audio = static_cast<PulseAudio*>(self);
        api->time_restart(event, nullptr);
        if (!audio->stream_)
            return;
        if (pa_operation* flushed = pa_stream_flush(audio->stream_, nullptr, nullptr))
            pa_operation_unref(flushed);
        // The server counts what it dropped as asked for already: it asks
        // again only once it reads, which a stream dropped to nothing does
        // once it has a lead again. What the mixer still has is cut once the
        // server asks, by then fallen behind; what it asks for then is no
        // sign of how much its output takes at once.
        audio->buffer_.assign(std::size_t(kLeadSeconds * Mixer::kRate) * Mixer::kChannels, 0.0f);
        pa_stream_write(audio->stream_, audio->buffer_.data(), audio->buffer_.size() * sizeof(float), nullptr, 0,
                        PA_SEEK_RELATIVE);
        audio->sounding_ = false;
    }

    // The server's word on a new stream before it reads it: the output
    // plays out what it holds ahead of the stream first. Counted from when
    // the stream was first asked for frames, not from the answer: a server
    // that hung before it answered would have its hang taken for the
    // output's hold, and what waited through it played late.
    static void onTiming(pa_stream* s, int success, void* self)
    {
        auto* audio = static_cast<PulseAudio*>(self);
        const pa_timing_info* timing = success ? pa_stream_get_timing_info(s) : nullptr;
        if (s != audio->stream_ || !timing || !audio->started_ || audio->read_ || timing->playing)
            return;
        audio->readBy_ = *audio->started_ + timing->sink_usec;
    }

    static void onIdle(pa_mainloop_api* api, pa_time_event* event, const timeval*, void* self)
    {
        api->time_free(event);
        auto* audio = static_cast<PulseAudio*>(self);
        audio->closing_ = false;
        // A sound mixed since the write that decided to close plays on.
        if (!audio->mixer_->idle()) {
            audio->idleFrames_ = 0;
            return;
        }
        audio->closeStream(); // the next sound opens another
        // One that came meanwhile was woken for while the stream was still open.
        if (audio->mixer_->waiting())
            audio->deliver();
    }

    // The stream is lost: what it was to play is dropped.
    void dropStream(const std::string& why)
    {
        closeStream();
        mixer_->drop();
        say("the sound output failed (" + why + "); the next sound tries again");
    }

    // The server is lost (or was never there): dropped with the stream.
    void giveUp(const std::string& why)
    {
        say(connected_
                ? "the connection to the sound server was lost (" + why + "); the next sound tries again"
                : "the sound server cannot be reached (" + why +
                      "); sounds and notes are silent until it can be, and each new sound tries again");
        closeStream();
        closeContext();
        mixer_->drop();
    }

    void closeStream()
    {
        if (stallTimer_) {
            pa_threaded_mainloop_get_api(loop_)->time_free(stallTimer_);
            stallTimer_ = nullptr;
        }
        if (!stream_)
            return;
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_set_write_callback(stream_, nullptr, nullptr);
        pa_stream_set_moved_callback(stream_, nullptr, nullptr);
        if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream_)))
            pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }

    void closeContext()
    {
        if (!context_)
            return;
        pa_context_set_state_callback(context_, nullptr, nullptr);
        if (PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)))
            pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
        connected_ = false;
    }

    const std::string server_;
    const std::shared_ptr<Mixer> mixer_;
    std::map<QString, std::shared_ptr<const Clip>> clips_; // the game's own; null: unreadable
    bool failed_ = false;
    std::atomic<bool> said_{false};
    int wakeFd_ = -1;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_io_event* wakeEvent_ = nullptr;
    // The loop's own:
    pa_context* context_ = nullptr;
    bool connected_ = false; // context_ has been ready
    pa_stream* stream_ = nullptr;
    std::vector<float> buffer_;
    std::size_t idleFrames_ = 0;
    std::optional<pa_usec_t> started_; // when stream_ was first asked for frames
    bool read_ = false;                // the server has read from stream_
    std::optional<pa_usec_t> readBy_;  // when its output was to get to stream_, as the server told
    bool closing_ = false;
    std::size_t unasked_ = 0; // of the frames asked for, those not written yet
    bool sounding_ = false;   // something sounded or waited in the last frames written
    // How many frames each output (by name) takes from the stream at once.
    std::map<std::string, std::size_t> takes_;
    pa_time_event* stallTimer_ = nullptr; // while something sounds: when the server is late to ask
};

} // namespace

std::shared_ptr<Audio> pulseAudio(std::string server, std::shared_ptr<Mixer> mixer)
{
    return std::make_shared<PulseAudio>(std::move(server), std::move(mixer));
}

} // namespace plat
