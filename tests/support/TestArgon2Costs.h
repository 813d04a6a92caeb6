#pragma once

// The Argon2 cost level of a test program (see Argon2CostLevel in
// TessarynCryptographyV2.h). The engine and stories programs write their
// password texts at the lowest costs (support/TestMain.cpp) and give that
// level to the child programs they start (crash children, write loops)
// through the environment, so that parent and child read each other's texts.
// A test that pins the production costs holds a ProductionArgon2Costs. Run
// with TESSARYN_TEST_ARGON2_COSTS=production, a program (and its children)
// keeps the production costs throughout, as every program did before: a run
// that checks them, or measures what the lowest costs save.

#include "business_logic/services/cryptography/TessarynCryptographyV2.h"

#include <QByteArray>
#include <QtGlobal>

namespace testsupport {

// Set in a test program's environment (and so in its children's) while it
// writes at the lowest costs.
inline constexpr const char* kLowestArgon2CostsVariable = "TESSARYN_TEST_LOWEST_ARGON2_COSTS";

// This process writes at the lowest costs, and so will the children it starts.
inline void useLowestArgon2Costs() {
    TessarynCryptographyV2::setArgon2CostLevelForTests(Argon2CostLevel::lowestForTests);
    qputenv(kLowestArgon2CostsVariable, QByteArrayLiteral("1"));
}

// Set to "production" to keep a whole test program at the production costs.
inline constexpr const char* kArgon2CostsChoiceVariable = "TESSARYN_TEST_ARGON2_COSTS";

// A test program's start: the lowest costs unless the run asks for the production ones.
inline void useTestProgramArgon2Costs() {
    if (qEnvironmentVariable(kArgon2CostsChoiceVariable) == QStringLiteral("production")) return;
    useLowestArgon2Costs();
}

// A child program's start: the level of the test program that started it.
inline void followParentArgon2Costs() {
    if (qEnvironmentVariable(kLowestArgon2CostsVariable) == QStringLiteral("1")) useLowestArgon2Costs();
}

// The production costs (and floor) for the scope of a test, then the level before.
class ProductionArgon2Costs {
public:
    ProductionArgon2Costs()
        : m_previous(TessarynCryptographyV2::argon2CostLevel()),
          m_variable(qgetenv(kLowestArgon2CostsVariable)),
          m_hadVariable(qEnvironmentVariableIsSet(kLowestArgon2CostsVariable)) {
        TessarynCryptographyV2::setArgon2CostLevelForTests(Argon2CostLevel::production);
        qunsetenv(kLowestArgon2CostsVariable);
    }
    ~ProductionArgon2Costs() {
        TessarynCryptographyV2::setArgon2CostLevelForTests(m_previous);
        if (m_hadVariable) qputenv(kLowestArgon2CostsVariable, m_variable);
    }
    ProductionArgon2Costs(const ProductionArgon2Costs&) = delete;
    ProductionArgon2Costs& operator=(const ProductionArgon2Costs&) = delete;

private:
    Argon2CostLevel m_previous;
    QByteArray m_variable;
    bool m_hadVariable;
};

}  // namespace testsupport
