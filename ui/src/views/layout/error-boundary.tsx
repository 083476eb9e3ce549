import { Component, type ComponentChildren } from "preact";
import { AppLogo } from "../../primitives";

interface State {
  error: unknown;
}

function messageOf(error: unknown): string {
  if (error instanceof Error) return error.message;
  return typeof error === "string" ? error : String(error);
}

export class ErrorBoundary extends Component<{ children: ComponentChildren }, State> {
  state: State = { error: null };

  static getDerivedStateFromError(error: unknown): State {
    return { error: error ?? new Error("") };
  }

  componentDidCatch(error: unknown) {
    console.error("Tevask: error al pintar la interfaz", error);
  }

  render() {
    if (this.state.error === null) return this.props.children;
    return (
      <main class="splash splash--error">
        <AppLogo size={56} />
        <h1>Algo ha fallado</h1>
        <pre class="splash__detail mono">{messageOf(this.state.error)}</pre>
        <div class="splash__actions">
          <button type="button" class="btn btn--primary" onClick={() => window.location.reload()}>
            Recargar
          </button>
          <button type="button" class="btn" onClick={() => this.setState({ error: null })}>
            Intentarlo sin recargar
          </button>
        </div>
      </main>
    );
  }
}
