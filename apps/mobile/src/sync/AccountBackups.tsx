import { useEffect, useRef, useState, useSyncExternalStore } from "react";
import { ActivityIndicator, ScrollView, StyleSheet, View } from "react-native-web";

import type { BoundSession } from "../auth";
import { REMOTE_TIMEOUT_MS, withinCallDeadline } from "../backend";
import { useInterfaceLocale, useStrings } from "../strings";
import { formatClock } from "../theme/format";
import { ActionButton, Card, Choice, ThemedText, useFocusCount, useScreenFocused } from "../ui";
import { downloadBackup, listBackups, type BackupResult, type BackupRide } from "./backups";

const EXPIRED = { kind: "expired", message: "Backup request expired" } as const;
/** What a request answers when its time limit passes or the sheet closes. */
const EXPIRED_RESULT: BackupResult<never> = { ok: false, failure: EXPIRED };

/** How long one backups request may take before it is aborted. */
export const BACKUP_REQUEST_TIMEOUT_MS = REMOTE_TIMEOUT_MS;

/** Saves a verified FIT backup where the rider chooses (the native save dialog). */
export type ShareBackup = (
  backup: { readonly id: string; readonly digest: string },
  bytes: Uint8Array,
  options: unknown,
  isCurrent: () => boolean,
) => Promise<void>;

/** What the backups browser needs from the sign-in store and the host. */
export interface AccountBackupsPorts {
  readonly boundSession: () => BoundSession | null;
  readonly subscribeSession: (listener: () => void) => () => void;
  readonly shareBackup: ShareBackup;
}

let ports: AccountBackupsPorts = {
  boundSession: () => null,
  subscribeSession: () => () => undefined,
  shareBackup: async () => undefined,
};

/** Connects the backups browser to the bound session and the native save (once at start-up). */
export function connectAccountBackups(next: AccountBackupsPorts): void {
  ports = next;
}

const TEXT = {
  "es-MX": {
    open: "Respaldos",
    close: "Cerrar",
    intro:
      "Respaldos de tu cuenta en todos tus dispositivos. Consultarlos no cambia tu historial local ni tu FTP.",
    ride: "Rodada",
    completed: "Completada",
    endedEarly: "Terminada antes",
    exportFailed: "No se pudo verificar o exportar este FIT. Inténtalo de nuevo.",
    pageFailed: "No se pudieron leer los respaldos. Revisa tu conexión.",
    more: "Ver más",
    empty: "No hay respaldos visibles para esta cuenta.",
  },
  en: {
    open: "Backups",
    close: "Close",
    intro:
      "Backups from all devices on your account. Viewing them leaves local history and FTP unchanged.",
    ride: "Ride",
    completed: "Completed",
    endedEarly: "Ended early",
    exportFailed: "Could not verify or export this FIT. Please retry.",
    pageFailed: "Cannot read backups. Check your connection.",
    more: "Show more",
    empty: "There are no visible backups for this account.",
  },
} as const;

export type AccountBackupsProps = {
  /** The workout name of a version id: a name, null when unknown, undefined while the catalog loads. */
  workoutName: (versionId: string) => string | null | undefined;
};

type Busy = { readonly kind: "page" } | { readonly kind: "export"; readonly id: string } | null;

function BackupsSheet({
  session,
  workoutName,
  onClose,
}: {
  session: BoundSession;
  workoutName: AccountBackupsProps["workoutName"];
  onClose: () => void;
}) {
  const locale = useInterfaceLocale();
  const strings = useStrings();
  const text = TEXT[locale];
  const [rides, setRides] = useState<readonly BackupRide[]>([]);
  const [more, setMore] = useState(false);
  const [pageFailed, setPageFailed] = useState(false);
  const [exportFailed, setExportFailed] = useState<string | null>(null);
  const [busy, setBusy] = useState<Busy>(null);
  const running = useRef<{ controller: AbortController; generation: number } | null>(null);
  const generation = useRef(0);

  const start = () => {
    running.current?.controller.abort();
    const current = { controller: new AbortController(), generation: ++generation.current };
    running.current = current;
    return { current, live: () => running.current === current };
  };

  const loadPage = (after: BackupRide | null) => {
    const { current, live } = start();
    setBusy({ kind: "page" });
    setPageFailed(false);
    void withinCallDeadline(
      current.controller.signal,
      BACKUP_REQUEST_TIMEOUT_MS,
      EXPIRED_RESULT,
      (signal) => listBackups(session, after, signal),
    ).then((page) => {
      if (!live()) return;
      running.current = null;
      setBusy(null);
      if (!page.ok) {
        setPageFailed(true);
        return;
      }
      setRides((shown) => [...shown, ...page.value.rides]);
      setMore(page.value.more);
    });
  };

  const exportRide = (backup: BackupRide) => {
    const { current, live } = start();
    setBusy({ kind: "export", id: backup.id });
    setExportFailed(null);
    void withinCallDeadline(
      current.controller.signal,
      BACKUP_REQUEST_TIMEOUT_MS,
      EXPIRED_RESULT,
      (signal) => downloadBackup(session, backup, signal),
    )
      .then(async (bytes) => {
        if (!live()) return;
        if (!bytes.ok) throw new Error(bytes.failure.message);
        await ports.shareBackup(backup, bytes.value, undefined, live);
      })
      .catch(() => {
        if (live()) setExportFailed(backup.id);
      })
      .finally(() => {
        if (!live()) return;
        running.current = null;
        setBusy(null);
      });
  };

  // The first page loads once per sheet.
  useEffect(() => {
    loadPage(null);
    return () => {
      running.current?.controller.abort();
      running.current = null;
    };
  }, []);

  const dateTime = new Intl.DateTimeFormat(locale, { dateStyle: "medium", timeStyle: "short" });
  return (
    <View role="dialog" aria-label={strings.cloud.accountTitle} style={styles.sheet}>
      <View style={styles.column}>
        <View style={styles.header}>
          <ThemedText role="heading" aria-level={2}>
            {strings.cloud.accountTitle}
          </ThemedText>
          <ActionButton label={text.close} tone="secondary" density="compact" onPress={onClose} />
        </View>
        <ThemedText>{text.intro}</ThemedText>
        <ScrollView>
          {rides.map((ride) => (
            <Card key={ride.id} title={workoutName(ride.version) ?? text.ride}>
              <ThemedText>
                {`${dateTime.format(new Date(ride.started))} · ${ride.completed ? text.completed : text.endedEarly}`}
              </ThemedText>
              <ThemedText>
                {`${formatClock(ride.active)} · ${Math.round(ride.power)} W · NP ${Math.round(ride.normalized)} W · FTP ${ride.watts} W · TSS ${Math.round(ride.tss)}`}
              </ThemedText>
              <ActionButton
                label={strings.results.share}
                tone="secondary"
                density="compact"
                disabled={busy !== null}
                onPress={() => exportRide(ride)}
              />
              {busy?.kind === "export" && busy.id === ride.id ? (
                <ActivityIndicator size="small" />
              ) : null}
              {exportFailed === ride.id ? (
                <ThemedText role="alert">{text.exportFailed}</ThemedText>
              ) : null}
            </Card>
          ))}
          {busy?.kind === "page" ? <ActivityIndicator size="small" /> : null}
          {pageFailed ? <ThemedText role="alert">{text.pageFailed}</ThemedText> : null}
          {busy === null && (more || pageFailed) ? (
            <ActionButton
              label={pageFailed ? strings.history.retry : text.more}
              tone="secondary"
              onPress={() => loadPage(rides.at(-1) ?? null)}
            />
          ) : null}
          {busy === null && rides.length === 0 && !pageFailed ? (
            <ThemedText>{text.empty}</ThemedText>
          ) : null}
        </ScrollView>
      </View>
    </View>
  );
}

const subscribe = (listener: () => void) => ports.subscribeSession(listener);
const boundNow = () => ports.boundSession();

/** The history screen's backups choice and its sheet, shown only while signed in. */
export function AccountBackups({ workoutName }: AccountBackupsProps) {
  const locale = useInterfaceLocale();
  const session = useSyncExternalStore(subscribe, boundNow, boundNow);
  const [open, setOpen] = useState<BoundSession | null>(null);
  const focus = useFocusCount();
  const focused = useScreenFocused();
  const openedAt = useRef(focus);
  useEffect(() => {
    if (open && (focus !== openedAt.current || !focused || !open.isCurrent() || session !== open))
      setOpen(null);
  }, [focus, focused, open, session]);
  if (!session) return null;
  return (
    <>
      <Choice
        label={TEXT[locale].open}
        icon="history"
        compact
        onPress={() => {
          openedAt.current = focus;
          setOpen(session);
        }}
      />
      {open ? (
        <BackupsSheet session={open} workoutName={workoutName} onClose={() => setOpen(null)} />
      ) : null}
    </>
  );
}

const styles = StyleSheet.create({
  sheet: {
    position: "fixed",
    top: 0,
    left: 0,
    right: 0,
    bottom: 0,
    alignItems: "center",
    backgroundColor: "rgba(0, 0, 0, 0.4)",
  },
  column: { width: "100%", maxWidth: 760, height: "100%", gap: 12, padding: 16 },
  header: { flexDirection: "row", justifyContent: "space-between", alignItems: "center" },
});
