/*
 * Loads the built VST3 binary with dlopen and drives it through the bare VST3 interfaces as a host
 * would, with no framework on the host side. LoadedVst3 steps through module entry, factory,
 * component, processor, controller and connection points in order, records the first failure in
 * error and stops there, and its destructor undoes whichever steps succeeded. ValueQueue,
 * ParameterChanges and MemoryStream are fixed-storage host objects passed to process and getState,
 * and the macro gives them queryInterface and a reference count that never frees anything.
 * activate and deactivate wrap the calls a DAW makes around processing, and id turns parameter
 * titles into ids.
 */
#pragma once

// The built VST3 loaded with dlopen and driven through the bare VST3 interfaces, as a host does,
// with host-side objects that neither allocate nor lock while a block is processed.

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace velmor::test::vst3
{
using namespace Steinberg;

// Host-side objects live on the stack of the test: reference counting is not needed.
#define VELMOR_STATIC_FUNKNOWN(Interface)                                                    \
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override                 \
    {                                                                                        \
        if (FUnknownPrivate::iidEqual (iid, Interface::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid)) \
        {                                                                                    \
            *obj = this;                                                                     \
            return kResultOk;                                                                \
        }                                                                                    \
        *obj = nullptr;                                                                      \
        return kNoInterface;                                                                 \
    }                                                                                        \
    uint32 PLUGIN_API addRef() override { return 1; }                                        \
    uint32 PLUGIN_API release() override { return 1; }

// A parameter's automation points for one block, in fixed storage.
class ValueQueue : public Vst::IParamValueQueue
{
public:
    // addRef and release always return 1 and delete nothing, so the object must outlive every
    // pointer the plug-in keeps to it.
    VELMOR_STATIC_FUNKNOWN (Vst::IParamValueQueue)

    Vst::ParamID id = 0;
    // Number of valid entries at the front of points; getPoint refuses any index outside [0,
    // count).
    int count = 0;
    // Each pair is a sample offset within the block and a normalised value.
    std::array<std::pair<int32, Vst::ParamValue>, 8> points {};

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return count; }
    tresult PLUGIN_API getPoint (int32 index, int32& offset, Vst::ParamValue& value) override
    {
        if (index < 0 || index >= count)
            return kResultFalse;
        offset = points[(size_t) index].first;
        value = points[(size_t) index].second;
        return kResultOk;
    }
    // Always refused, so the plug-in cannot write points into a host queue.
    tresult PLUGIN_API addPoint (int32, Vst::ParamValue, int32&) override { return kResultFalse; }
};

class ParameterChanges : public Vst::IParameterChanges
{
public:
    VELMOR_STATIC_FUNKNOWN (Vst::IParameterChanges)

    int count = 0;
    // Queues past count may hold data from earlier adds, but getParameterData never hands them
    // out.
    std::array<ValueQueue, 8> queues {};

    // Takes the next free queue, resets its point count and copies the points in order. Callers
    // must stay within the arrays' sizes: eight parameters per block and eight points per
    // parameter. For example, add (7, { { 0, 0.5 } }) leaves one queue holding one point at offset
    // 0.
    void add (Vst::ParamID id, std::initializer_list<std::pair<int32, Vst::ParamValue>> points)
    {
        auto& q = queues[(size_t) count++];
        q.id = id;
        q.count = 0;
        for (const auto& p : points)
            q.points[(size_t) q.count++] = p;
    }

    int32 PLUGIN_API getParameterCount() override { return count; }
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return index >= 0 && index < count ? &queues[(size_t) index] : nullptr;
    }
    // Returns null, so the plug-in cannot add output parameter changes.
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID&, int32&) override { return nullptr; }
};

class MemoryStream : public IBStream
{
public:
    VELMOR_STATIC_FUNKNOWN (IBStream)

    MemoryStream() { bytes.reserve (1 << 20); }  // the host's own writes must not allocate

    // Holds the written data; position can be moved past its end by seek.
    std::vector<char> bytes;
    int64 position = 0;

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        // Copies what is left after position, up to numBytes and never a negative count. With 10
        // bytes, position 8 and a request for 5, it copies 2. At or past the end it copies 0 and
        // still returns kResultOk.
        const auto n = (int32) std::clamp<int64> ((int64) bytes.size() - position, 0, numBytes);
        std::memcpy (buffer, bytes.data() + position, (size_t) n);
        position += n;
        if (numBytesRead != nullptr)
            *numBytesRead = n;
        return kResultOk;
    }
    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        // Refuses any write that would grow past the capacity reserved in the constructor, so
        // resize never reallocates; a refused write changes nothing.
        if ((size_t) (position + numBytes) > bytes.capacity())
            return kResultFalse;
        // A write inside the existing data overwrites it without shrinking the vector, and a write
        // past the end extends it.
        bytes.resize (std::max (bytes.size(), (size_t) (position + numBytes)));
        std::memcpy (bytes.data() + position, buffer, (size_t) numBytes);
        position += numBytes;
        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;
        return kResultOk;
    }
    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        // Any mode other than set or current counts from the end, and the new position is not
        // clamped to the data.
        position = mode == kIBSeekSet ? pos : mode == kIBSeekCur ? position + pos : (int64) bytes.size() + pos;
        if (result != nullptr)
            *result = position;
        return kResultOk;
    }
    tresult PLUGIN_API tell (int64* pos) override
    {
        *pos = position;
        return kResultOk;
    }
};

inline std::string ascii (const Vst::String128 text)
{
    std::string s;
    // Casts each UTF-16 unit to char, keeping only its low byte, and stops at a zero or after 128
    // units.
    for (int i = 0; i < 128 && text[i] != 0; ++i)
        s += (char) text[i];
    return s;
}

template <typename Interface>
Interface* queryFrom (FUnknown* object)
{
    void* out = nullptr;
    // Null when the object is null or does not support the interface.
    return object != nullptr && object->queryInterface (Interface::iid, &out) == kResultOk ? static_cast<Interface*> (out)
                                                                                           : nullptr;
}

// The built bundle, its component and controller created, initialised and connected.
class LoadedVst3
{
public:
    explicit LoadedVst3 (const std::string& bundle)
    {
        // Only the x86_64 Linux binary inside the bundle is looked for.
        const auto binary = bundle + "/Contents/x86_64-linux/Velmor.so";
        module = dlopen (binary.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr)
        {
            error = std::string ("cannot load ") + binary + ": " + dlerror();
            return;
        }
        using Entry = bool (*) (void*);
        // ModuleEntry is optional: a missing symbol is skipped, while a present one that returns
        // false is a failure.
        if (auto entry = (Entry) dlsym (module, "ModuleEntry"); entry != nullptr && ! entry (module))
        {
            error = "ModuleEntry failed";
            return;
        }
        using GetFactory = IPluginFactory* (*)();
        auto getFactory = (GetFactory) dlsym (module, "GetPluginFactory");
        factory = getFactory != nullptr ? getFactory() : nullptr;
        if (factory == nullptr)
        {
            error = "no plug-in factory";
            return;
        }

        // Every class in the audio-effect category is instantiated, and component keeps the last
        // one created successfully.
        for (int32 i = 0; i < factory->countClasses(); ++i)
        {
            PClassInfo info;
            if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
            {
                void* out = nullptr;
                if (factory->createInstance (info.cid, Vst::IComponent::iid, &out) == kResultOk)
                    component = static_cast<Vst::IComponent*> (out);
            }
        }
        // Initialised with no host context.
        if (component == nullptr || component->initialize (nullptr) != kResultOk)
        {
            error = "no audio component";
            return;
        }
        processor = queryFrom<Vst::IAudioProcessor> (component);

        TUID controllerId;
        void* out = nullptr;
        // The controller is created from the class id that the component reports.
        if (component->getControllerClassId (controllerId) == kResultOk
            && factory->createInstance (controllerId, Vst::IEditController::iid, &out) == kResultOk)
            controller = static_cast<Vst::IEditController*> (out);
        if (processor == nullptr || controller == nullptr || controller->initialize (nullptr) != kResultOk)
        {
            error = "no processor or controller";
            return;
        }
        componentPoint = queryFrom<Vst::IConnectionPoint> (component);
        controllerPoint = queryFrom<Vst::IConnectionPoint> (controller);
        if (componentPoint == nullptr || controllerPoint == nullptr)
        {
            error = "no connection points";
            return;
        }
        // Connected in both directions so that messages flow each way.
        componentPoint->connect (controllerPoint);
        controllerPoint->connect (componentPoint);

        for (int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};
            if (controller->getParameterInfo (i, info) == kResultOk)
                parameterIds[ascii (info.title)] = info.id;
        }
    }

    ~LoadedVst3()
    {
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->disconnect (controllerPoint);
            controllerPoint->disconnect (componentPoint);
        }
        // These three came from queryInterface and are released before the objects they were
        // queried from are terminated.
        for (FUnknown* p : { (FUnknown*) componentPoint, (FUnknown*) controllerPoint, (FUnknown*) processor })
            if (p != nullptr)
                p->release();
        if (controller != nullptr)
        {
            // terminate comes before release, and the controller is torn down before the
            // component.
            controller->terminate();
            controller->release();
        }
        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
        if (factory != nullptr)
            factory->release();
        if (module != nullptr)
        {
            using Exit = bool (*)();
            // ModuleExit runs only if it is exported, and the library is unloaded last, once every
            // object from it has been released.
            if (auto exit = (Exit) dlsym (module, "ModuleExit"))
                exit();
            dlclose (module);
        }
    }

    Vst::ParamID id (const std::string& title) const
    {
        const auto it = parameterIds.find (title);
        // Returns kNoParamId for an unknown title; callers check for it before use.
        return it != parameterIds.end() ? it->second : Vst::kNoParamId;
    }

    std::string error;
    void* module = nullptr;
    IPluginFactory* factory = nullptr;
    Vst::IComponent* component = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    Vst::IEditController* controller = nullptr;
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
    std::map<std::string, Vst::ParamID> parameterIds;
};

// The bundle this build made, unless the environment names another (an installed copy).
inline std::string bundlePath()
{
    const char* path = std::getenv ("VELMOR_VST3");
    // An unset or empty variable falls back to the compile-time VELMOR_BUILT_VST3.
    return path != nullptr && *path != 0 ? path : VELMOR_BUILT_VST3;
}

// As a DAW (re)starts a plug-in: the stereo strip and the key bus arranged (keyChannels 1 or 2,
// 0 for the key inactive), processing set up, active and processing; false at the first step
// the plug-in refuses.
inline bool activate (LoadedVst3& vst, int maxBlock, double rate, int keyChannels = 0)
{
    // The key bus is arranged as stereo both for 2 channels and for 0; with 0 it is left inactive
    // by the activateBus call below.
    Vst::SpeakerArrangement inputs[] = { Vst::SpeakerArr::kStereo, keyChannels == 1 ? Vst::SpeakerArr::kMono : Vst::SpeakerArr::kStereo };
    Vst::SpeakerArrangement output = Vst::SpeakerArr::kStereo;
    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, maxBlock, rate };
    // The || chain stops at the first refusal, and no later calls are made, so the plug-in may be
    // left partly set up.
    if (vst.processor->setBusArrangements (inputs, 2, &output, 1) != kResultOk
        || vst.component->activateBus (Vst::kAudio, Vst::kInput, 0, true) != kResultOk
        || vst.component->activateBus (Vst::kAudio, Vst::kOutput, 0, true) != kResultOk
        || vst.component->activateBus (Vst::kAudio, Vst::kInput, 1, keyChannels > 0) != kResultOk
        || vst.processor->setupProcessing (setup) != kResultOk || vst.component->setActive (true) != kResultOk)
        return false;
    // Reached only after setActive succeeded; its own result is not checked.
    vst.processor->setProcessing (true);
    return true;
}

inline void deactivate (LoadedVst3& vst)
{
    // Undoes activate in reverse order: processing stops before the component goes inactive.
    vst.processor->setProcessing (false);
    vst.component->setActive (false);
}

} // namespace velmor::test::vst3
