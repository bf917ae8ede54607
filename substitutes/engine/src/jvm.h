// The few JNI calls the substitute makes itself on threads it runs: keeping
// a thread that stays attached between two entries into the bridge free of a
// pending exception, and detaching a thread that the bridge left attached.
#ifndef QVSUB_ENGINE_JVM_H
#define QVSUB_ENGINE_JVM_H

namespace qvsub {

void set_java_vm(void* java_vm);
bool java_vm_set();
// Between two entries into the bridge on one thread of the substitute: if
// the thread is attached and has a pending exception, describes and clears
// it.
void between_entries();
// After the last entry on a thread of the substitute: 1 when the thread was
// still attached (it is detached now), 0 when not, -1 without a Java VM.
int end_of_thread();

}  // namespace qvsub

#endif  // QVSUB_ENGINE_JVM_H
