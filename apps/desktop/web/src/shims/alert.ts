import { defaultInvoke, type Invoke } from "../ports/invoke";

export interface AlertButton {
  readonly text?: string;
  readonly style?: "default" | "cancel" | "destructive";
  readonly onPress?: () => void;
}

// Alerts as the host's confirm dialog: the first non-cancel button accepts, the first cancel
// button cancels. A failing dialog counts as cancelled, so a caller waiting on an answer is released.
export function createAlert(invoke: Invoke = defaultInvoke) {
  return {
    alert(title: string, message?: string, buttons: readonly AlertButton[] = []): void {
      const accept = buttons.find((button) => button.style !== "cancel");
      const cancel = buttons.find((button) => button.style === "cancel");
      invoke("confirm_action", {
        title,
        message: message ?? "",
        accept: accept?.text ?? "OK",
        cancel: cancel?.text ?? null,
      }).then(
        (confirmed) => (confirmed === true ? accept : cancel)?.onPress?.(),
        () => cancel?.onPress?.(),
      );
    },
  };
}
