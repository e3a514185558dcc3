// A VST3 host written against the VST3 interfaces alone, as a Linux host
// drives a plug-in before it opens an editor: it loads the built module,
// makes a component and its controller, connects them, and changes the
// program through the controller's program change parameter on its own
// thread, its UI thread. The plug-in's own message thread is another one.

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstmessage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Steinberg::Vst
{
    DEF_CLASS_IID (IComponent)
    DEF_CLASS_IID (IAudioProcessor)
    DEF_CLASS_IID (IEditController)
    DEF_CLASS_IID (IConnectionPoint)
    DEF_CLASS_IID (IComponentHandler)
    DEF_CLASS_IID (IHostApplication)
} // namespace Steinberg::Vst

using namespace Steinberg;

namespace
{
    bool sameIid (const TUID a, const TUID b) { return std::memcmp (a, b, sizeof (TUID)) == 0; }

    // The interfaces are counted references, never deleted through a base
    // pointer: they have no virtual destructors.
    #pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

    /** The host's objects live as long as the test that makes them. */
    template <typename Interface>
    struct HostObject : Interface
    {
        tresult PLUGIN_API queryInterface (const TUID wanted, void** obj) override
        {
            if (sameIid (wanted, FUnknown::iid) || sameIid (wanted, Interface::iid))
            {
                *obj = static_cast<Interface*> (this);
                return kResultOk;
            }
            *obj = nullptr;
            return kNoInterface;
        }
        uint32 PLUGIN_API addRef() override { return 1; }
        uint32 PLUGIN_API release() override { return 1; }
    };

    struct Host final : HostObject<Vst::IHostApplication>
    {
        tresult PLUGIN_API getName (Vst::String128 name) override
        {
            const char* text = "bare host";
            for (int i = 0; i < 128; ++i)
                if ((name[i] = (Vst::TChar) text[i]) == 0)
                    break;
            return kResultOk;
        }
        tresult PLUGIN_API createInstance (TUID, TUID, void** obj) override
        {
            *obj = nullptr;
            return kNotImplemented;
        }
    };

    struct Stream final : HostObject<IBStream>
    {
        std::vector<char> bytes;
        int64 at = 0;

        tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
        {
            const auto n = (int32) std::max<int64> (0, std::min<int64> (numBytes, (int64) bytes.size() - at));
            if (n > 0)
                std::memcpy (buffer, bytes.data() + at, (size_t) n);
            at += n;
            if (numBytesRead != nullptr)
                *numBytesRead = n;
            return kResultOk;
        }
        tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
        {
            if ((int64) bytes.size() < at + numBytes)
                bytes.resize ((size_t) (at + numBytes));
            std::memcpy (bytes.data() + at, buffer, (size_t) numBytes);
            at += numBytes;
            if (numBytesWritten != nullptr)
                *numBytesWritten = numBytes;
            return kResultOk;
        }
        tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
        {
            const int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? at : (int64) bytes.size();
            at = std::clamp<int64> (base + pos, 0, (int64) bytes.size());
            if (result != nullptr)
                *result = at;
            return kResultOk;
        }
        tresult PLUGIN_API tell (int64* pos) override
        {
            *pos = at;
            return kResultOk;
        }
    };

    /** Records what the plug-in tells the host, in order. */
    struct Handler final : HostObject<Vst::IComponentHandler>
    {
        struct Edit
        {
            Vst::ParamID id;
            double value;
        };

        tresult PLUGIN_API beginEdit (Vst::ParamID) override
        {
            ++gestures;
            return kResultOk;
        }
        tresult PLUGIN_API performEdit (Vst::ParamID id, Vst::ParamValue value) override
        {
            const std::lock_guard<std::mutex> lock (mutex);
            edits.push_back ({ id, value });
            return kResultOk;
        }
        tresult PLUGIN_API endEdit (Vst::ParamID) override
        {
            ++gestures;
            return kResultOk;
        }
        tresult PLUGIN_API restartComponent (int32) override { return kResultOk; }

        std::vector<Edit> editsFrom (size_t first)
        {
            const std::lock_guard<std::mutex> lock (mutex);
            return { edits.begin() + (std::ptrdiff_t) std::min (first, edits.size()), edits.end() };
        }
        size_t count()
        {
            const std::lock_guard<std::mutex> lock (mutex);
            return edits.size();
        }

        std::atomic<int> gestures { 0 };

    private:
        std::mutex mutex;
        std::vector<Edit> edits;
    };

    /** The built module, loaded once as a host loads it. */
    struct Module
    {
        void* handle = nullptr;
        IPluginFactory* factory = nullptr;
        TUID effect {};

        static Module& get()
        {
            static Module module;
            return module;
        }

    private:
        Module()
        {
            handle = dlopen (ZELVO_VST3_MODULE, RTLD_NOW | RTLD_LOCAL);
            if (handle == nullptr)
                return;
            if (auto* entry = (bool (*) (void*)) dlsym (handle, "ModuleEntry"); entry == nullptr || ! entry (handle))
                return;
            auto* getFactory = (IPluginFactory * (*) ()) dlsym (handle, "GetPluginFactory");
            factory = getFactory != nullptr ? getFactory() : nullptr;
            if (factory == nullptr)
                return;
            for (int32 i = 0; i < factory->countClasses(); ++i)
            {
                PClassInfo info {};
                if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
                    std::memcpy (effect, info.cid, sizeof (TUID));
            }
        }
    };

    Host host;

    /** A component and its controller, connected and in step, as a host sets
        them up. */
    struct Plugin
    {
        Vst::IComponent* component = nullptr;
        Vst::IEditController* controller = nullptr;
        Vst::IAudioProcessor* processor = nullptr;
        Vst::IConnectionPoint* componentPoint = nullptr;
        Vst::IConnectionPoint* controllerPoint = nullptr;
        Handler handler;
        std::map<std::string, Vst::ParamID> ids; // by title
        Vst::ParamID programId = Vst::kNoParamId;
        int32 programSteps = 0;

        Plugin()
        {
            auto* factory = Module::get().factory;
            if (factory == nullptr
                || factory->createInstance (Module::get().effect, Vst::IComponent::iid, (void**) &component) != kResultOk
                || component->initialize (&host) != kResultOk)
                return;

            TUID controllerId {};
            if (component->getControllerClassId (controllerId) != kResultOk
                || factory->createInstance (controllerId, Vst::IEditController::iid, (void**) &controller) != kResultOk
                || controller->initialize (&host) != kResultOk)
                return;

            component->queryInterface (Vst::IAudioProcessor::iid, (void**) &processor);
            component->queryInterface (Vst::IConnectionPoint::iid, (void**) &componentPoint);
            controller->queryInterface (Vst::IConnectionPoint::iid, (void**) &controllerPoint);
            if (componentPoint != nullptr && controllerPoint != nullptr)
            {
                componentPoint->connect (controllerPoint);
                controllerPoint->connect (componentPoint);
            }

            Stream state;
            component->getState (&state);
            state.seek (0, IBStream::kIBSeekSet, nullptr);
            controller->setComponentState (&state);
            controller->setComponentHandler (&handler);

            for (int32 i = 0; i < controller->getParameterCount(); ++i)
            {
                Vst::ParameterInfo info {};
                controller->getParameterInfo (i, info);
                if ((info.flags & Vst::ParameterInfo::kIsProgramChange) != 0)
                {
                    programId = info.id;
                    programSteps = info.stepCount;
                    continue;
                }
                std::string title;
                for (int c = 0; c < 128 && info.title[c] != 0; ++c)
                    title += (char) info.title[c];
                ids[title] = info.id;
            }

            Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, 256, 48000.0 };
            if (processor != nullptr)
                processor->setupProcessing (setup);
            component->setActive (true);
        }

        ~Plugin()
        {
            if (controller != nullptr)
                controller->setComponentHandler (nullptr);
            if (componentPoint != nullptr && controllerPoint != nullptr)
            {
                componentPoint->disconnect (controllerPoint);
                controllerPoint->disconnect (componentPoint);
            }
            for (FUnknown* unknown : { (FUnknown*) componentPoint, (FUnknown*) controllerPoint, (FUnknown*) processor })
                if (unknown != nullptr)
                    unknown->release();
            if (component != nullptr)
            {
                component->setActive (false);
                component->terminate();
                component->release();
            }
            if (controller != nullptr)
            {
                controller->terminate();
                controller->release();
            }
        }

        bool ready() const { return controller != nullptr && programId != Vst::kNoParamId && programSteps > 0; }

        /** Every parameter's value as the controller reports it, by id. */
        std::map<Vst::ParamID, double> values() const
        {
            std::map<Vst::ParamID, double> v;
            for (const auto& [title, id] : ids)
                v[id] = controller->getParamNormalized (id);
            return v;
        }

        void setProgram (int program)
        {
            controller->setParamNormalized (programId, (double) program / (double) programSteps);
        }

        void save (Stream& state) const { component->getState (&state); }

        /** A state restored as a host restores one: the component, then the
            controller from the same bytes. */
        void restore (Stream& state)
        {
            state.seek (0, IBStream::kIBSeekSet, nullptr);
            component->setState (&state);
            state.seek (0, IBStream::kIBSeekSet, nullptr);
            controller->setComponentState (&state);
        }

        Plugin (const Plugin&) = delete;
        Plugin& operator= (const Plugin&) = delete;
    };

    /** What a host reads from a fresh plug-in restored from this one's state. */
    std::map<Vst::ParamID, double> restoredCopyValues (Plugin& plugin)
    {
        Stream state;
        plugin.save (state);
        Plugin copy;
        copy.restore (state);
        return copy.values();
    }

    int countDifferences (const std::map<Vst::ParamID, double>& a, const std::map<Vst::ParamID, double>& b, std::string* first = nullptr)
    {
        int n = 0;
        for (const auto& [id, value] : b)
        {
            const auto found = a.find (id);
            if (found == a.end() || std::abs (found->second - value) > 1.0e-6)
            {
                if (n++ == 0 && first != nullptr)
                    *first = "parameter " + std::to_string (id) + " reads " + (found == a.end() ? "nothing" : std::to_string (found->second))
                           + ", holds " + std::to_string (value);
            }
        }
        return n;
    }

    bool waitFor (const std::function<bool()>& done, int milliseconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);
        while (! done())
        {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
        return true;
    }

    void sleepFor (int milliseconds) { std::this_thread::sleep_for (std::chrono::milliseconds (milliseconds)); }
} // namespace

// The controller reports the program's values once the program is set, with
// no block processed: the plug-in tells the host each value it changed (no
// gesture, so no touch is recorded), and only those.
TEST (BareVst3Host, ProgramChangeReachesTheController)
{
    ASSERT_NE (Module::get().factory, nullptr) << dlerror();
    for (const int program : { 5, 50, 205 })
    {
        SCOPED_TRACE ("program " + std::to_string (program));
        Plugin plugin;
        ASSERT_TRUE (plugin.ready());
        const auto before = plugin.values();

        plugin.setProgram (program);
        const auto truth = restoredCopyValues (plugin);
        ASSERT_GT (countDifferences (before, truth), 50) << "the program must change many values";

        std::string first;
        EXPECT_TRUE (waitFor ([&] { return countDifferences (plugin.values(), truth) == 0; }, 3000));
        EXPECT_EQ (countDifferences (plugin.values(), truth, &first), 0) << first;

        for (const auto& edit : plugin.handler.editsFrom (0))
        {
            EXPECT_NE (std::abs (before.at (edit.id) - truth.at (edit.id)), 0.0) << "told parameter " << edit.id << ", which the program left as it was";
            EXPECT_NEAR (edit.value, truth.at (edit.id), 1.0e-6) << "parameter " << edit.id;
        }
        EXPECT_EQ (plugin.handler.gestures.load(), 0);
    }
}

// A state restored after a program change is what the controller, the host
// and the component hold afterwards, whether it comes before the program's
// values are told, while they are, or after. The host applies whatever it is
// told in order, so nothing told after the restore may differ from it.
TEST (BareVst3Host, RestoreAfterProgramChangeWins)
{
    ASSERT_NE (Module::get().factory, nullptr) << dlerror();

    Stream saved;
    std::map<Vst::ParamID, double> truth;
    {
        Plugin source;
        ASSERT_TRUE (source.ready());
        source.setProgram (50);
        for (const char* title : { "BITE", "RATE" })
        {
            ASSERT_EQ (source.ids.count (title), 1u) << title;
            source.controller->setParamNormalized (source.ids.at (title), 0.9);
        }
        source.save (saved);
        // The plug-in tells its program on a thread of its own: a host that
        // closed it meanwhile would race that thread, as with any change the
        // plug-in makes there itself. Closed once it has told.
        ASSERT_TRUE (waitFor ([&] { return source.handler.count() > 0; }, 3000)) << "the host is never told";
        sleepFor (300);
        Plugin copy;
        copy.restore (saved);
        truth = copy.values();
        ASSERT_NEAR (truth.at (source.ids.at ("BITE")), 0.9, 1.0e-6);
    }

    enum class Restore { atOnce, whileTheHostIsTold, afterTheHostWasTold };
    for (const auto restore : { Restore::atOnce, Restore::whileTheHostIsTold, Restore::afterTheHostWasTold })
    {
        SCOPED_TRACE ("restore " + std::to_string ((int) restore));
        Plugin plugin;
        ASSERT_TRUE (plugin.ready());
        plugin.setProgram (5);
        if (restore == Restore::whileTheHostIsTold)
        {
            ASSERT_TRUE (waitFor ([&] { return plugin.handler.count() > 0; }, 3000)) << "the host is never told";
        }
        else if (restore == Restore::afterTheHostWasTold)
        {
            ASSERT_TRUE (waitFor ([&] { return countDifferences (plugin.values(), restoredCopyValues (plugin)) == 0; }, 3000));
        }

        plugin.restore (saved);
        // The host reads every value again after a restore, then applies what
        // it is told after that.
        const size_t toldBefore = plugin.handler.count();
        auto hostView = plugin.values();
        // What it tells after a restore comes two of its timer's ticks later,
        // and a slow machine (a sanitizer's) stretches that: wait for the
        // controller to hold the state, then as long again.
        waitFor ([&] { return countDifferences (plugin.values(), truth) == 0; }, 5000);
        sleepFor (600);
        for (const auto& edit : plugin.handler.editsFrom (toldBefore))
            hostView[edit.id] = edit.value;

        std::string first;
        EXPECT_EQ (countDifferences (plugin.values(), truth, &first), 0) << "the controller: " << first;
        EXPECT_EQ (countDifferences (hostView, truth, &first), 0) << "the host: " << first;
        EXPECT_EQ (countDifferences (restoredCopyValues (plugin), truth, &first), 0) << "the component: " << first;
    }
}
