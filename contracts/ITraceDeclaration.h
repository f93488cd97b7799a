// The host's view of one declared trace, and of its column, pump and pump-solvent shapes.
//
// Declarations are immutable and may be read from any number of threads. Dispose releases
// nothing; the values stay readable afterwards. The column, pump and pump-solvent interfaces
// derive from ITraceDeclaration, so every declaration is usable where one is expected.
#pragma once

#include <cstdint>
#include <string>

#include "contracts/HostTypes.h"

namespace Norv::Pevo::Lc {

class ITraceDeclaration {
public:
    virtual ~ITraceDeclaration() = default;

    virtual const std::string& Description() const = 0;
    virtual const std::string& Instrument() const = 0;
    virtual const std::string& InstrumentId() const = 0;
    virtual double TimeOffset() const = 0;
    // The id to pass to IAnalysis::GetTraceDataCollection.
    virtual std::int32_t TraceId() const = 0;
    virtual TraceType Type() const = 0;
    virtual Unit TraceUnit() const = 0;
    virtual void Dispose() = 0;
};

class ITraceDeclarationColumn : public ITraceDeclaration {
public:
    virtual std::int32_t Column() const = 0;
};

class ITraceDeclarationPump : public ITraceDeclaration {
public:
    virtual std::int32_t Pump() const = 0;
};

class ITraceDeclarationPumpSolvent : public ITraceDeclarationPump {
public:
    virtual std::int32_t Solvent() const = 0;
};

}  // namespace Norv::Pevo::Lc
