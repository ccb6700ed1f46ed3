#include "records/process_end.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

// The experiment's own tests get a QCoreApplication and no window system: an experiment
// that needed a widget would not even link here.
int main(int argc, char** argv)
{
    int result = 0;
    {
        QCoreApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    return oxtiva::EndProcess(result);
}
