// The analysis request's ports over the bound session, the backend functions and the host's alert.
import { boundAuthSession } from "../auth/facade";
import { checkGenerationAccess, functionCaller } from "../generated/calls";
import type { Partition } from "../rider/partition";
import type { AppPorts } from "../shell/ports";
import { interpret } from "./analysis";
import type { AnalysisRequestPorts, ConfirmAlert } from "./AnalysisRequest";

type AlertPort = AppPorts["Alert"];

/** A confirmation through the host's alert: its accept button answers true, its cancel button false. */
export function confirmWithAlert(port: AlertPort): ConfirmAlert {
  return ({ title, message, cancel, accept }) =>
    new Promise((resolve) =>
      port.alert(title, message, [
        { text: cancel, style: "cancel", onPress: () => resolve(false) },
        { text: accept, onPress: () => resolve(true) },
      ]),
    );
}

/** The analysis request of a ride of the partition, for the bound session of each request. */
export function analysisRequestPorts(
  partition: Partition,
  confirm: ConfirmAlert,
): AnalysisRequestPorts {
  return {
    session: boundAuthSession,
    checkAccess: (session, signal) =>
      checkGenerationAccess(functionCaller(session.client), { signal }),
    interpret: (session, input, signal) =>
      interpret({ call: functionCaller(session.client), partition, session, input, signal }),
    confirm,
  };
}
