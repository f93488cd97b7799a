// A minimal host of the DuzU2 reader: opens the acquisition of a .unt file, lists its traces
// and reads the first one, using only the host interfaces.
//
//   duzu2_example run7/run7.unt
#include <cstdio>
#include <exception>
#include <string>

#include "analysis/Analysis.h"
#include "contracts/Errors.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: duzu2_example FILE.unt\n");
        return 2;
    }
    try {
        Norv::Pevo::Lc::DuzU2::Analysis analysis(argv[1]);
        const auto arrDecls = analysis.GetTraceDeclarations();
        for (const auto& pDecl : arrDecls) {
            std::printf("%3d  %s\n", static_cast<int>(pDecl->TraceId()),
                        pDecl->Description().c_str());
        }
        if (!arrDecls.empty()) {
            const auto pData = analysis.GetTraceDataCollection(arrDecls.front()->TraceId());
            const auto& arrTimes = pData->Times();
            const auto& arrValues = pData->Values();
            std::printf("%s: %zu points", arrDecls.front()->Description().c_str(),
                        arrValues.size());
            if (!arrTimes.empty()) std::printf(", %g to %g s", arrTimes.front(), arrTimes.back());
            std::printf("\n");
        }
        analysis.Close();
        return 0;
    } catch (const Norv::Pevo::Lc::DuzU2::ComponentError& e) {
        // The component's description says what is wrong and where ("trace block 5: checksum
        // mismatch ..."); the message and status only name the failure.
        std::fprintf(stderr, "duzu2_example: component error: %s (%s, status 0x%08x)\n",
                     e.Description().value_or("no description").c_str(), e.what(),
                     static_cast<unsigned>(e.Status()));
    } catch (const Norv::Pevo::Lc::DuzU2::DuzU2Error& e) {
        std::fprintf(stderr, "duzu2_example: %s: %s\n",
                     std::string(Norv::Pevo::Lc::DuzU2::KindName(e.Kind())).c_str(), e.what());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "duzu2_example: %s\n", e.what());
    }
    return 1;
}
