import {
  createContext,
  createElement,
  useContext,
  useEffect,
  useRef,
  useState,
  type ReactNode,
} from "react";
import { createDeleteRunner, IDLE_DELETE, type DeleteRunner, type DeleteState } from "./runners";

/** [state, runner]; the runner detaches on unmount. */
export function useDeleteRunner(): [DeleteState, DeleteRunner] {
  const [state, setState] = useState<DeleteState>(IDLE_DELETE);
  const [runner] = useState(() => createDeleteRunner(setState));
  useEffect(() => {
    runner.attach();
    return () => runner.detach();
  }, [runner]);
  return [state, runner];
}

export type KeyedLoad<State> = { state: State | null; retry: () => void };

/**
 * Loads whenever the key, the retry count or the source changes; `state` is null until the load of the
 * current request settles, a rejected load gives the fallback, and a late result is dropped.
 */
export function useKeyedLoad<State>(
  load: () => Promise<State>,
  key: string,
  fallback: State,
  source: unknown = null,
): KeyedLoad<State> {
  const [retries, setRetries] = useState(0);
  const request = `${key}#${retries}`;
  const [settled, setSettled] = useState<{ request: string; source: unknown; state: State } | null>(
    null,
  );
  const latest = useRef({ load, fallback });
  latest.current = { load, fallback };
  useEffect(() => {
    let current = true;
    const settle = (state: State) => {
      if (current) setSettled({ request, source, state });
    };
    latest.current.load().then(settle, () => settle(latest.current.fallback));
    return () => {
      current = false;
    };
  }, [request, source]);
  const state =
    settled !== null && settled.request === request && Object.is(settled.source, source)
      ? settled.state
      : null;
  return { state, retry: () => setRetries((count) => count + 1) };
}

/** The load's state, or while a reload for the same owner runs, the state it last settled on. */
export function useLastSettled<State>(state: State | null, owner: unknown): State | null {
  const shown = useRef<{ owner: unknown; state: State } | null>(null);
  if (state !== null && owner !== null) shown.current = { owner, state };
  if (state !== null) return state;
  return shown.current !== null && Object.is(shown.current.owner, owner)
    ? shown.current.state
    : null;
}

const ScreenFocusContext = createContext(true);

/** Tells the screens below whether they have the focus; screens outside a provider count as focused. */
export function ScreenFocusProvider({
  focused,
  children,
}: {
  focused: boolean;
  children?: ReactNode;
}) {
  return createElement(ScreenFocusContext.Provider, { value: focused }, children);
}

/** Whether the screen has the focus now. */
export function useScreenFocused(): boolean {
  return useContext(ScreenFocusContext);
}

/** How many times the screen has gained focus. */
export function useFocusCount(): number {
  const focused = useContext(ScreenFocusContext);
  const [count, setCount] = useState(focused ? 1 : 0);
  const wasFocused = useRef(focused);
  useEffect(() => {
    if (focused && !wasFocused.current) setCount((n) => n + 1);
    wasFocused.current = focused;
  }, [focused]);
  return count;
}
