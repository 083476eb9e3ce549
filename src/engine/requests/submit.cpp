/*
 * Takes what the user writes for the AI from checks to started work: a new prompt, an answer to a
 * question, or another try after a failure. All three put an activity in `Interpreting`, hand its
 * id to the engine and return a copy taken before that work starts. A new prompt records the
 * provider and model before its activity is created; answers and retries do so only after the
 * store has accepted the change. The decoder at the end reads the reference to an attached run
 * from JSON.
 */
#include "engine/requests/submit.hpp"

#include <chrono>

#include "ai/provider_settings.hpp"
#include "app/state.hpp"
#include "base/json_record.hpp"
#include "base/text.hpp"
#include "engine/runs/attachment.hpp"
#include "platform/folders.hpp"
#include "sessions/folders.hpp"

namespace tevask::engine {
namespace {

using activities::Activity;
using activities::ActivityStatus;
using activities::Origin;

constexpr std::string_view kBadModel = "Ese identificador de modelo no es válido.";

bool model_allowed(AppState& state, std::string_view model) {
  return ai::model_allowed(*state.ai, *state.keys, model);
}

// The last preparation step of every request: the provider's model, then the active provider.
// Each step saves when it changed the settings (most requests keep the choice they had); a file
// that cannot be written does not stop the request.
void record_choice(AppState& state, ai::Provider provider, std::string_view model) {
  ai::store_provider_model(*state.settings, provider, model);
  bool changed = false;
  (void)state.settings->update([&](settings::Settings& s) {
    // Compared before the overwrite on the next line; afterwards the two would be equal and the
    // new choice would never be saved here.
    changed = s.active_provider != provider;
    s.active_provider = provider;
  });
  if (changed) state.settings->save();
}

void start_agent_step(const std::shared_ptr<AppState>& state, const std::string& id,
                      ai::Provider provider, const std::string& model) {
  state->engine->start_agent_step(state, id, provider, model, std::chrono::milliseconds(0));
}

// Builds the attachment from a copy of the block as it is now, so removing that block later does
// not affect the request.
Result<activities::Attachment> take_attachment(AppState& state, const AttachRef& ref) {
  auto attached = state.activities->get_activity(ref.id);
  if (!attached) return fail("El bloque adjuntado ya no existe.");
  // `run` is an index from zero: with three runs, 0 to 2 are accepted and 3 is refused before the
  // vector is read.
  if (ref.run >= attached->runs.size())
    return fail("El comando adjuntado ya no está en el bloque.");
  const auto& run = attached->runs[ref.run];
  return activities::Attachment{"salida de «" + run.command + "»",
                                attachment_text(run.command, run.exit_code, run.output)};
}

}  // namespace

// Until `record_choice`, a refusal leaves both the settings and the store as they were. The
// activity is then created, completed with its folder, session and attachment, and only after that
// given to the engine.
Result<Activity> submit_prompt(const std::shared_ptr<AppState>& state, const PromptRequest& in) {
  auto resolved = sessions::resolve_folder(state->settings->snapshot(), in.folder);
  if (!resolved) return fail(std::move(resolved.error()));
  std::string dir = resolved->dir;

  // A terminal of another folder, or one no longer open, is ignored without a word; one whose
  // folder was deleted still names the session but not the working folder.
  std::optional<sessions::Session> session;
  if (in.terminal)
    if (auto live = state->sessions->get_session(*in.terminal);
        live && platform::same_folder(live->folder, resolved->key))
      session = std::move(live);
  if (session)
    if (auto cwd = sessions::existing_dir(session->cwd)) dir = *cwd;

  std::optional<activities::Attachment> attachment;
  // A missing block or run refuses the whole request; it is not sent without the output the user
  // meant to include.
  if (in.attach) {
    auto taken = take_attachment(*state, *in.attach);
    if (!taken) return fail(std::move(taken.error()));
    attachment = std::move(*taken);
  }

  auto prompt = text::trim(in.prompt);
  if (prompt.empty()) return fail("Escribe qué quieres hacer.");
  // Measured after trimming, so blanks around the text do not count: exactly 12000 characters
  // pass, 12001 do not.
  if (text::char_count(prompt) > kPromptChars)
    return fail("La petición es demasiado larga (máximo 12000 caracteres).");
  // Checked as received, stored trimmed.
  if (!model_allowed(*state, in.model)) return fail(std::string(kBadModel));
  std::string model(text::trim(in.model));

  record_choice(*state, in.provider, model);

  // Created with the prompt but no action, since nothing has been interpreted yet.
  auto created = state->activities->create_activity(
      resolved->key, Origin::ai(in.provider, model), std::string(prompt), std::nullopt,
      ActivityStatus::Interpreting, std::string(kInterpretingTitle));
  if (!created) return fail(std::move(created.error()));
  Activity activity = std::move(*created);
  const std::string id = activity.id;

  // When the update fails the request goes on, and the copy from creation is the one returned.
  if (auto placed = state->activities->update_activity(id, [&](Activity& a) {
        a.dir = dir;
        if (session) {
          a.session = session->id;
          a.session_number = session->number;
        }
      }))
    activity = std::move(*placed);
  if (attachment)
    if (auto attached = state->activities->update_activity(
            id, [&](Activity& a) { a.attachment = std::move(attachment); }))
      activity = std::move(*attached);

  // Last on purpose: the engine gets only the id, provider and model, so the folder and attachment
  // must already be stored.
  start_agent_step(state, id, in.provider, model);
  return activity;
}

// Adds the answer to the same activity and sends it back to interpretation. The provider and model
// may differ from those that asked the question.
Result<Activity> answer_clarification(const std::shared_ptr<AppState>& state, std::string_view id,
                                      std::string_view answer, ai::Provider provider,
                                      std::string_view model_text) {
  auto trimmed = text::trim(answer);
  if (trimmed.empty()) return fail("Escribe tu respuesta.");
  if (text::char_count(trimmed) > kAnswerChars)
    return fail("La respuesta es demasiado larga (máximo 1000 caracteres).");
  if (!model_allowed(*state, model_text)) return fail(std::string(kBadModel));
  std::string model(text::trim(model_text));
  // Read before the store update begins, so the settings are not consulted from inside it.
  auto questions = state->settings->snapshot().agent.questions;

  std::optional<Activity> changed;
  auto done = state->activities->try_update_activity(id, [&](Activity& a) -> Result<void> {
    // The first accepted answer moves the activity to `Interpreting`, so the same answer sent
    // twice is refused the second time.
    if (a.status != ActivityStatus::NeedsClarification || !a.prompt)
      return fail("Esta petición no está esperando una respuesta.");
    // Counts the answers already stored: with a limit of 3, the third is accepted and a fourth
    // refused. A limit of 0 refuses them all.
    if (a.clarifications.size() >= questions)
      return fail(
          "Ya se han hecho varias preguntas: prueba a escribir la petición completa de nuevo.");
    // The message still holds the AI's question here. It must be saved beside the answer before
    // the reset below drops it.
    a.clarifications.push_back({a.message.value_or(""), std::string(trimmed)});
    a.origin = Origin::ai(provider, model);
    a.status = ActivityStatus::Interpreting;
    a.message.reset();
    a.finished_at.reset();
    a.title = std::string(kInterpretingTitle);
    // Copied inside the update, so the caller gets exactly the state this call stored, even if the
    // activity changes right after.
    changed = a;
    return {};
  });
  if (!done) return fail(std::move(done.error()));

  // Reached only when the answer was accepted; a refused one leaves the saved provider and model
  // alone.
  record_choice(*state, provider, model);
  start_agent_step(state, changed->id, provider, model);
  return std::move(*changed);
}

// Puts a failed request back to work under the same id, with its prompt and earlier clarifications
// kept.
Result<Activity> retry_activity(const std::shared_ptr<AppState>& state, std::string_view id,
                                ai::Provider provider, std::string_view model_text) {
  if (!model_allowed(*state, model_text)) return fail(std::string(kBadModel));
  std::string model(text::trim(model_text));

  std::optional<Activity> changed;
  auto done = state->activities->try_update_activity(id, [&](Activity& a) -> Result<void> {
    // Only a failure of the call to the AI: an action that itself failed is not retried here.
    bool ai_failed = !a.action || (a.error && a.error->provider);
    // Having an action is not enough to refuse: one whose error carries a provider still
    // qualifies, while one whose error has none does not.
    if (a.status != ActivityStatus::Failed || !a.prompt || !ai_failed)
      return fail("Solo se puede reintentar una petición que no llegó a interpretarse.");
    a.origin = Origin::ai(provider, model);
    a.status = ActivityStatus::Interpreting;
    a.error.reset();
    a.finished_at.reset();
    a.title = std::string(a.explain ? kExplainingTitle : kInterpretingTitle);
    changed = a;
    return {};
  });
  if (!done) return fail(std::move(done.error()));

  record_choice(*state, provider, model);
  // `explain` survives the update, so a failed explanation is started again as an explanation and
  // not as an ordinary request.
  if (changed->explain) {
    state->engine->start_explanation(state, changed->id, *changed->explain, provider, model);
  } else {
    start_agent_step(state, changed->id, provider, model);
  }
  return std::move(*changed);
}

}  // namespace tevask::engine

namespace tevask::json {
namespace {

using engine::AttachRef;

// An input only: the page names a run, it is never written back.
constexpr std::array<Field<AttachRef>, 2> kAttachRefFields{{
    read_only<&AttachRef::id>("id", Presence::Required),
    read_only<&AttachRef::run>("run", Presence::Required),
}};

}  // namespace

// Works on a copy, leaving the caller's value untouched. Both fields are required: `{"id": "a"}`
// fails for lack of `run`, and a repeated key is refused too.
Result<AttachRef> Codec<AttachRef>::decode(const Json& v) {
  Json copy = v;
  return read_record(copy, AttachRef{}, kAttachRefFields,
                     {.name = "AttachRef", .repeats = Repeats::Refused});
}

}  // namespace tevask::json
